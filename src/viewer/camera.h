// The free camera of the view and the model transform.
//
// The user flies the camera with the mouse: left button turns in place, right
// button slides (with left too: slides up and down), middle button orbits about
// the point orbitDistance ahead, the wheel zooms toward that point. The model is
// turned with the arrow keys and scaled with keypad plus and minus.
//
// Units: world units and radians; mouse movement in client pixels. Conventions are
// the device's: left-handed, row vectors, depth 0..1. Arithmetic is single
// precision, trigonometry double, results stored as floats after each step, so the
// same input always gives the same camera.
#pragma once

#include "platform/gfx/math3d.h"

// What the camera reads from one frame's input.
struct CameraInput {
    int mouseX = 0, mouseY = 0;  // client coordinates
    int wheelNotches = 0;        // positive: away from the user
    bool left = false, right = false, middle = false;
};

struct Camera {
    plat::Vec3 eyePosition{0, 0, 0};
    plat::Vec3 viewDirection{0, 0, 1};
    plat::Vec3 upVector{0, 1, 0};
    float fieldOfView = 1.5707964f;
    float nearPlane = 0.1f, farPlane = 2000.0f;
    plat::Mat4 viewMatrix, projectionMatrix;
    float moveStep = 0.5f;        // world units per pixel when sliding
    float turnStep = 0.0078539816f;  // radians per pixel when turning
    float orbitDistance = 200.0f;

    // Mouse reference point; set the first time handleCameraMouse runs.
    bool haveLastMouse = false;
    int lastMouseX = 0, lastMouseY = 0;

    static constexpr float kPitchLimit = 1.569051f;  // about 89.9 degrees

    // Stores the frustum, builds the projection for this aspect (width / height),
    // and puts the eye orbitDistance = far * 0.1 behind the origin looking along +z.
    void setupCamera(float fov, float nearZ, float farZ, float aspect);
    // projectionMatrix for the current frustum and this aspect (width / height).
    void updateProjection(float aspect);
    // viewMatrix from the eye, direction and up vector.
    void updateView();
    // One frame of mouse camera control; updates viewMatrix. Returns true when the
    // cursor must be warped back to (lastMouseX, lastMouseY): a button is held, so
    // every frame measures the movement since the previous one.
    bool handleCameraMouse(const CameraInput& in);
};

// The model transform: scale first, then roll, pitch and yaw.
plat::Mat4 modelWorldMatrix(float scale, float yaw, float pitch, float roll);
