# Scene drawing on a real device (Mesa under Xvfb); SDL comes with polymend_gfx.
if(TARGET polymend_view)
  polymend_test(test_view view polymend_view)
endif()
