// TfDX9Template: the layer between the device frame and the application that
// holds the camera. The camera and its set-up arrive with camera control; the
// class exists now so the application object already has its final ancestry.
#pragma once

#include "frame/tf_dx9.h"

class TfDX9Template : public TfDX9 {};
