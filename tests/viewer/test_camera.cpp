#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "viewer/camera.h"

namespace {
Camera startCamera() {
    Camera c;
    c.setupCamera(1.5707964f, 0.1f, 2000.0f, 4.0f / 3.0f);
    c.eyePosition.z *= 1.5f;  // the application starts further back
    c.orbitDistance *= 1.5f;
    return c;
}
CameraInput at(int x, int y) {
    CameraInput in;
    in.mouseX = x;
    in.mouseY = y;
    return in;
}
float yawOf(const Camera& c) { return float(std::atan2(c.viewDirection.z, c.viewDirection.x)); }
}  // namespace

TEST(Camera, StartsBehindTheOriginWithSteps) {
    Camera c = startCamera();
    EXPECT_FLOAT_EQ(c.eyePosition.z, -300.0f);
    EXPECT_FLOAT_EQ(c.orbitDistance, 300.0f);
    EXPECT_FLOAT_EQ(c.moveStep, 0.5f);
    EXPECT_FLOAT_EQ(c.turnStep, 0.0078539816f);
    EXPECT_FLOAT_EQ(c.projectionMatrix.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(c.projectionMatrix.m[1][1], 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.projectionMatrix.m[2][3], 1.0f);
}

TEST(Camera, LeftDragTurnsAndClampsPitch) {
    Camera c = startCamera();
    c.handleCameraMouse(at(100, 100));
    CameraInput drag = at(300, 100);
    drag.left = true;
    EXPECT_TRUE(c.handleCameraMouse(drag));  // the cursor is pinned while turning
    // 200 px to the right turns the view 90 degrees to the right: +z becomes +x.
    EXPECT_NEAR(yawOf(c), 0.0f, 1e-4f);
    EXPECT_NEAR(c.viewDirection.x, 1.0f, 1e-4f);

    for (int i = 0; i < 5; ++i) {  // far further up than the pole
        CameraInput up = at(100, -200);
        up.left = true;
        c.handleCameraMouse(up);
    }
    EXPECT_NEAR(std::asin(c.viewDirection.y), Camera::kPitchLimit, 1e-4);  // asin is coarse near the pole
    EXPECT_GT(c.viewDirection.x, 0.0f);  // never flipped over the pole
}

TEST(Camera, WheelZoomsTowardTheOrbitCentre) {
    Camera c = startCamera();
    CameraInput in = at(0, 0);
    in.wheelNotches = 3;
    c.handleCameraMouse(in);
    EXPECT_FLOAT_EQ(c.orbitDistance, 210.0f);
    EXPECT_FLOAT_EQ(c.eyePosition.z, -210.0f);
}

TEST(Camera, SlideAndOrbit) {
    Camera c = startCamera();
    c.handleCameraMouse(at(0, 0));
    CameraInput right = at(10, 0);
    right.right = true;
    c.handleCameraMouse(right);
    EXPECT_NEAR(c.eyePosition.x, 5.0f, 1e-4f);  // mouse right moves the camera to its right

    Camera o = startCamera();
    o.handleCameraMouse(at(0, 0));
    CameraInput orbit = at(200, 0);
    orbit.middle = true;
    o.handleCameraMouse(orbit);
    plat::Vec3 centre = o.eyePosition + o.viewDirection * o.orbitDistance;
    EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 0.0f, 1e-3f);
    EXPECT_NEAR(o.eyePosition.x, -300.0f, 1e-2f);
}

TEST(Camera, ModelMatrixToleratesInfiniteScale) {
    plat::Mat4 m = modelWorldMatrix(std::numeric_limits<float>::infinity(), 0.5f, 0.2f, 0.1f);
    EXPECT_TRUE(std::isinf(m.m[0][0]) || std::isnan(m.m[0][0]));
    plat::Mat4 r = modelWorldMatrix(2.0f, 1.5707964f, 0, 0);  // yaw 90 degrees: +x goes to -z
    plat::Vec3 p = plat::transformCoord({1, 0, 0}, r);
    EXPECT_NEAR(p.z, -2.0f, 1e-5f);
}
