/*
 * Turns per-frame mouse input into a flying camera and builds its view and projection matrices.
 * setupCamera stores the frustum, derives the step sizes from the far plane and field of view, and
 * places the eye. Each handleCameraMouse call then recovers yaw and pitch from viewDirection,
 * slides, turns, orbits or zooms, and ends with updateView. The mouse reference point carries over
 * between calls, so each frame measures movement against it. modelWorldMatrix stands apart and
 * composes the model's scale and rotations.
 */
#include "camera.h"

#include <cmath>

using plat::Vec3;

void Camera::setupCamera(float fov, float nearZ, float farZ, float aspect) {
    fieldOfView = fov;
    nearPlane = nearZ;
    farPlane = farZ;
    updateProjection(aspect);
    // The step sizes follow the scene's size: far 2000 gives moveStep 0.5 units per pixel and
    // orbitDistance 200, and fov π/2 gives turnStep about 0.00785 radians per pixel.
    moveStep = farZ * 0.00025f;
    turnStep = fov * 0.005f;
    orbitDistance = farZ * 0.1f;
    eyePosition = {0, 0, -orbitDistance};
    viewDirection = {0, 0, 1};
    upVector = {0, 1, 0};
}

void Camera::updateProjection(float aspect) {
    // A horizontal field of view: the vertical scale grows with the aspect ratio.
    float c = float(std::tan(double(fieldOfView) / 2));
    float n = nearPlane, f = farPlane;
    plat::Mat4 m;
    m.m[0][0] = c;
    m.m[1][1] = c * aspect;
    // The depth row maps view z = n to 0 and z = f to 1 after the divide by w = z: (f·f − n·f)/(f
    // − n) = f, and f / f = 1.
    m.m[2][2] = f / (f - n);
    m.m[2][3] = 1;
    m.m[3][2] = -n * f / (f - n);
    m.m[3][3] = 0;
    projectionMatrix = m;
}

void Camera::updateView() { viewMatrix = plat::lookAtLH(eyePosition, eyePosition + viewDirection, upVector); }

static float clampPitch(float p) {
    if (p > Camera::kPitchLimit) return Camera::kPitchLimit;
    if (p < -Camera::kPitchLimit) return -Camera::kPitchLimit;
    return p;
}

// This inverts the atan2 and asin in handleCameraMouse: yaw turns in the xz plane from +x toward
// +z, and pitch rises from the horizontal.
static Vec3 directionFrom(float yaw, float pitch) {
    double cp = std::cos(double(pitch));
    return {float(std::cos(double(yaw)) * cp), float(std::sin(double(pitch))), float(std::sin(double(yaw)) * cp)};
}

bool Camera::handleCameraMouse(const CameraInput& in) {
    if (!haveLastMouse) {
        lastMouseX = in.mouseX;
        lastMouseY = in.mouseY;
        haveLastMouse = true;
    }
    bool warp = false;
    float dx = float(in.mouseX - lastMouseX), dy = float(in.mouseY - lastMouseY);
    // A view straight up or down gives atan2(0, 0), so yaw is pinned to 0 there.
    float yaw = (viewDirection.z == 0 && viewDirection.x == 0)
                    ? 0.0f
                    : float(std::atan2(double(viewDirection.z), double(viewDirection.x)));
    // The clamp keeps asin from getting a slightly out-of-range float, which would make pitch NaN.
    float pitch = float(std::asin(double(viewDirection.y < -1 ? -1 : viewDirection.y > 1 ? 1 : viewDirection.y)));

    // A horizontal drag slides along yaw + 90°. A vertical drag moves along the view direction,
    // or, with the left button also held, along the direction perpendicular to the view in its
    // vertical plane, which at pitch 0 is straight down for positive dy.
    if (in.right) {
        float s = -moveStep * dx;
        const double side = double(yaw) + M_PI / 2;
        eyePosition.x += float(std::cos(side)) * s;
        eyePosition.z += float(std::sin(side)) * s;
        if (in.left) {
            float u = moveStep * dy;
            float sp = float(std::sin(double(pitch)));
            eyePosition.x += float(std::cos(double(yaw))) * sp * u;
            eyePosition.z += float(std::sin(double(yaw))) * sp * u;
            eyePosition.y -= float(std::cos(double(pitch))) * u;
        } else {
            eyePosition = eyePosition + viewDirection * (-moveStep * dy);
        }
        warp = true;
    } else if (in.left) {
        yaw -= turnStep * dx;
        // The clamp stops the direction short of the poles, where yaw could no longer be
        // recovered.
        pitch = clampPitch(pitch - turnStep * dy);
        viewDirection = directionFrom(yaw, pitch);
        warp = true;
    }
    if (in.middle) {
        // The centre is taken from the old direction before turning, and the eye is then put back
        // orbitDistance from it, so the orbit point stays fixed.
        Vec3 centre = eyePosition + viewDirection * orbitDistance;
        yaw -= turnStep * dx;
        pitch = clampPitch(pitch - turnStep * dy);
        viewDirection = directionFrom(yaw, pitch);
        eyePosition = centre - viewDirection * orbitDistance;
        warp = true;
    }
    if (in.wheelNotches != 0) {
        // One notch at orbitDistance 200 moves the eye 20 forward and leaves 180, so eye +
        // direction × orbitDistance stays on the same point.
        float d = float(in.wheelNotches) * 0.1f * orbitDistance;
        orbitDistance -= d;
        eyePosition = eyePosition + viewDirection * d;
    }
    updateView();
    // With a warp the cursor goes back to the reference point, which then stays.
    if (!warp) {
        lastMouseX = in.mouseX;
        lastMouseY = in.mouseY;
    }
    return warp;
}

plat::Mat4 modelWorldMatrix(float scale, float yaw, float pitch, float roll) {
    // Rotation as roll about z, then pitch about x, then yaw about y (row vectors).
    plat::Mat4 r = plat::rotationZ(roll) * plat::rotationX(pitch) * plat::rotationY(yaw);
    // Row vectors apply left to right, so the scale comes before the rotation.
    return plat::scaling(scale, scale, scale) * r;
}
