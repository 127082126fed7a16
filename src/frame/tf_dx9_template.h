// TfDX9Template: the device frame plus the view's camera, whose matrices it keeps
// on the device.
#pragma once

#include "frame/tf_dx9.h"
#include "viewer/camera.h"

class TfDX9Template : public TfDX9 {
public:
    // Stores the frustum, sets the projection and puts the eye behind the origin.
    void setupCamera(float fieldOfView, float nearPlane, float farPlane) {
        camera.setupCamera(fieldOfView, nearPlane, farPlane, aspect > 0 ? aspect : 1.0f);
        updateProjection();
    }
    // Rebuilds the projection for the client aspect and gives it to the device.
    void updateProjection() {
        camera.updateProjection(aspect > 0 ? aspect : 1.0f);
        if (device) device->setTransform(plat::TransformKind::Projection, camera.projectionMatrix);
    }
    // Rebuilds the view matrix and gives it to the device.
    void updateView() {
        camera.updateView();
        if (device) device->setTransform(plat::TransformKind::View, camera.viewMatrix);
    }

    Camera camera;
};
