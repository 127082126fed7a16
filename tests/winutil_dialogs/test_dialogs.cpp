// The dialog family on real GTK windows, driven through their widgets.
#include <gtest/gtest.h>

#include <string>

#include "display_guard.h"
#include "platform/ui/ui_host.h"
#include "winutil/dialogs.h"

using WinUtil::WinListSelect;

namespace {

// Lets GTK lay out and deliver what is queued.
void settle() {
    // Pumps the toolkit repeatedly with short sleeps, about 40 ms in all. Work queued while one
    // pump runs, such as a layout pass or a signal, is then handled by a later pump.
    for (int i = 0; i < 20; ++i) {
        plat::pumpToolkits();
        plat::sleepMs(2);
    }
}

// ASSERT_TRUE returns only from this helper, so if the query fails the four EXPECTs are skipped
// but the calling test goes on. Every -1 start value is overwritten when the query succeeds.
void expectGeometry(plat::DialogWindow* w, int id, int x, int y, int width, int height) {
    int gx = -1, gy = -1, gw = -1, gh = -1;
    ASSERT_TRUE(w->geometry(id, &gx, &gy, &gw, &gh)) << "control " << id;
    EXPECT_EQ(gx, x) << "control " << id;
    EXPECT_EQ(gy, y) << "control " << id;
    EXPECT_EQ(gw, width) << "control " << id;
    EXPECT_EQ(gh, height) << "control " << id;
}

// Creates a 300x300 window at (50, 50) with rows "row 0" through "row N-1", then settles so the
// layout is done before anything is measured.
void openList(WinListSelect& d, int rows) {
    ASSERT_TRUE(d.create(nullptr, "List", 300, 300, 50, 50));
    for (int i = 0; i < rows; ++i) d.addRow(("row " + std::to_string(i)).c_str());
    settle();
}

}  // namespace

TEST(Dialogs, ListLayout) {
    REQUIRE_DISPLAY();
    WinListSelect d;
    openList(d, 9);
    plat::DialogWindow* w = d.window();
    int cw, ch;
    w->clientSize(&cw, &ch);
    EXPECT_EQ(cw, 300);
    EXPECT_EQ(ch, 300);
    // In the 300x300 client with 5 px margins, OK spans x 5..170 and Cancel spans x 175..295 with
    // a 5 px gap. Both buttons sit at y 262..295, and the list ends at y 257, just above them.
    expectGeometry(w, WinListSelect::IdOk, 5, 262, 165, 33);
    expectGeometry(w, WinListSelect::IdCancel, 175, 262, 120, 33);
    expectGeometry(w, WinListSelect::IdList, 5, 5, 290, 252);
    EXPECT_EQ(w->text(WinListSelect::IdOk), "OK");
    EXPECT_EQ(w->text(WinListSelect::IdCancel), "CANCEL");
    EXPECT_EQ(d.itemCount, 9);
}

TEST(Dialogs, ListConfirmAndCancel) {
    REQUIRE_DISPLAY();
    enum Act { DoubleClick, EnterOnSelected, OkOnSelected, OkNoRow, EnterNoRow, Cancel, CloseBox };
    struct Case {
        Act act;
        int expected;
    } cases[] = {
        {DoubleClick, 3}, {EnterOnSelected, 5}, {OkOnSelected, 2}, {OkNoRow, -1},
        // The list takes the keyboard focus first; that alone chooses no row.
        {EnterNoRow, -1}, {Cancel, -1},         {CloseBox, -1},
    };
    // Every action closes the window, so each case builds a fresh dialog. The result is the chosen
    // row, or -1 when no row was confirmed.
    for (const Case& c : cases) {
        WinListSelect d;
        openList(d, 9);
        plat::DialogWindow* w = d.window();
        const int list = WinListSelect::IdList;
        switch (c.act) {
        case DoubleClick: w->doubleClickRow(list, 3); break;
        case EnterOnSelected: w->listSelect(list, 5); w->pressEnter(list); break;
        case OkOnSelected: w->listSelect(list, 2); w->click(WinListSelect::IdOk); break;
        case OkNoRow: w->click(WinListSelect::IdOk); break;
        case EnterNoRow: w->pressEnter(list); break;
        case Cancel: w->listSelect(list, 2); w->click(WinListSelect::IdCancel); break;
        case CloseBox: w->listSelect(list, 2); w->closeBox(); break;
        }
        settle();
        EXPECT_FALSE(d.hasWindow()) << "act " << c.act;
        EXPECT_EQ(d.result, c.expected) << "act " << c.act;
    }
}

TEST(Dialogs, ParameterFormLayoutAndOnlyOkConfirms) {
    REQUIRE_DISPLAY();
    WinUtil::WinTextEdit d;
    d.rowCount = 4;
    d.labelRatio = 0.5f;
    // The client height is 4 * 28 + 48 = 160: four rows 28 px apart plus room for the OK button.
    ASSERT_TRUE(d.create(nullptr, "Params", 300, 4 * 28 + 48, 100, 100));
    for (int i = 1; i <= 4; ++i) {
        d.setLabel(i, ("label " + std::to_string(i)).c_str());
        d.setEditText(i, std::to_string(i * 10).c_str());
    }
    settle();
    plat::DialogWindow* w = d.window();
    // The OK button ends at y 155 and spans the full width between the 5 px margins.
    expectGeometry(w, WinUtil::WinTextEdit::IdOk, 5, 122, 290, 33);
    for (int i = 1; i <= 4; ++i) {
        // Labels use ids 16 + i (17..20) and span x 5..155; fields use ids 1..4 and span x
        // 160..295 on the same row.
        int y = 5 + (i - 1) * 28;
        expectGeometry(w, 16 + i, 5, y, 150, 23);
        expectGeometry(w, i, 160, y, 135, 23);
    }
    w->pressEnter(2);
    settle();
    EXPECT_FALSE(d.done) << "Enter in a field does nothing";
    EXPECT_TRUE(d.hasWindow());
    // Clears the field first, so typing leaves exactly "2.5" rather than text appended to "30".
    w->setText(3, "");
    w->typeText(3, "2.5");
    w->click(WinUtil::WinTextEdit::IdOk);
    settle();
    EXPECT_TRUE(d.done);
    // Fields that were not touched keep the text set before the window was shown.
    EXPECT_EQ(d.editText(1), "10");
    EXPECT_EQ(d.editText(3), "2.5");
    EXPECT_EQ(w->text(17), "label 1");
}

TEST(Dialogs, SingleLineConfirmsOnLineBreaks) {
    REQUIRE_DISPLAY();
    struct Case {
        bool enter;
        const char* typed;
        const char* result;
    } cases[] = {{true, "model", "model"}, {false, "first\nsecond\r\n", "firstsecond"}};
    for (const Case& c : cases) {
        WinUtil::WinTextEdit_Single d;
        ASSERT_TRUE(d.create(nullptr, "Name", 400, 70, 100, 100));
        d.setText("");
        settle();
        // In the 400x70 client, the field spans y 5..28 and the OK button spans y 33..65.
        expectGeometry(d.window(), 1, 5, 5, 390, 23);
        expectGeometry(d.window(), WinUtil::WinTextEdit::IdOk, 5, 33, 390, 32);
        d.window()->typeText(1, c.typed);
        settle();
        if (c.enter) {
            EXPECT_FALSE(d.done) << "typing alone does not confirm";
            d.window()->pressEnter(1);
            settle();
        }
        EXPECT_TRUE(d.done) << c.typed;
        EXPECT_EQ(d.editText(1), c.result);
    }
}

// The font's lifetime follows the dialog objects, not their windows: it exists while any dialog
// object does.
TEST(Dialogs, RegistryFontAndDestroyAll) {
    REQUIRE_DISPLAY();
    EXPECT_EQ(WinUtil::dialogCount(), 0);
    EXPECT_FALSE(plat::dialogFontExists());
    {
        WinListSelect a;
        EXPECT_TRUE(plat::dialogFontExists());
        {
            WinUtil::WinTextEdit b;
            ASSERT_TRUE(a.create(nullptr, "A", 200, 200, 0, 0));
            ASSERT_TRUE(b.create(nullptr, "B", 200, 76, 0, 0));
            EXPECT_FALSE(a.create(nullptr, "again", 200, 200, 0, 0)) << "one window per dialog";
            EXPECT_EQ(WinUtil::dialogCount(), 2);
            WinUtil::destroyAllDialogWindows();
            EXPECT_FALSE(a.hasWindow());
            EXPECT_FALSE(b.hasWindow());
            // Destroying the windows does not unregister the dialogs, so the count stays at 2.
            EXPECT_EQ(WinUtil::dialogCount(), 2);
        }
        EXPECT_TRUE(plat::dialogFontExists()) << "one dialog left";
    }
    EXPECT_FALSE(plat::dialogFontExists()) << "the last dialog deletes the font";
    WinListSelect again;
    EXPECT_TRUE(plat::dialogFontExists());
}

// Pure arithmetic with no display required. A window past the right edge moves left (1200 + 300 >
// 1280 gives 980), and negative coordinates go to 0. A window wider than the area keeps its right
// edge on the area's edge: 1280 - 1400 = -120.
TEST(Dialogs, ClampIntoWorkArea) {
    const plat::Rect area{0, 0, 1280, 1024};
    struct Case {
        int x, y, w, h, ex, ey;
    } cases[] = {
        {100, 100, 300, 300, 100, 100}, {1200, 100, 300, 300, 980, 100}, {-50, -20, 300, 300, 0, 0},
        {100, 900, 300, 300, 100, 724}, {0, 0, 1400, 200, -120, 0},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        WinUtil::clampToWorkArea(area, c.w, c.h, &x, &y);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
}

TEST(Dialogs, PlacedOnScreenWhereAsked) {
    REQUIRE_DISPLAY();
    WinListSelect d;
    // Expects a work area 1280 px wide, so x 1200 is pulled back to 980.
    ASSERT_TRUE(d.create(nullptr, "Near the edge", 300, 300, 1200, 50));
    settle();
    int x, y;
    d.window()->position(&x, &y);
    EXPECT_EQ(x, 1280 - 300);  // pushed left into the 1280-wide screen
    EXPECT_EQ(y, 50);
}
