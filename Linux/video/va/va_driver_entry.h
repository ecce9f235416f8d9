// The VA driver entry: initialisation per VA version, the driver table and
// the driver record's life.
#pragma once

#include <cstdint>
#include <va/va.h>
#include <va/va_backend.h>

constexpr const char* QV_VENDOR_STRING = "tovi";
constexpr const char* QV_DRIVER_VERSION = "23.00.20";
constexpr const char* QV_BUILD_DATE = "07/01/2021";

// Version codes: major in bits 16-23, minor in bits 8-15.
constexpr uint32_t QV_VA_VERSION_1_X = 0x10100;

VAStatus VA_DRIVER_INIT_FUNC(VADriverContextP ctx, uint32_t versionCode);
VAStatus qv_driver_data_init(VADriverContextP ctx, uint32_t versionCode);
int32_t qv_driver_data_terminate(void** driverData);

// 1 when the display takes the VA 1.x bodies.
bool qv_use_va1_bodies(VADriverContextP ctx);

void qv_driver_mutex_lock(VADriverContextP ctx);
void qv_driver_mutex_unlock(VADriverContextP ctx);

// Holds the display's driver mutex for one entry body.
class DriverLock {
public:
    explicit DriverLock(VADriverContextP ctx) : ctx_(ctx) { qv_driver_mutex_lock(ctx_); }
    ~DriverLock() { qv_driver_mutex_unlock(ctx_); }
    DriverLock(const DriverLock&) = delete;
    DriverLock& operator=(const DriverLock&) = delete;

private:
    VADriverContextP ctx_;
};
