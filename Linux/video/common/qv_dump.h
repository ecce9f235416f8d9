// Result dumps and the dump-information thread of the video drivers.
//
// Both threads stay off for now: the switches read as off, no thread, fifo
// or file is made, and the event records are counted nowhere.
#pragma once

#include <cstdint>
#include <pthread.h>

struct qvdrv_device;

int32_t StartDumpInfoThread(qvdrv_device* device, void* vppDevice);
int32_t StopDumpInfoThread(void);
int32_t StartDRThread(int32_t slot, uint32_t width, uint32_t height, qvdrv_device* device, void* vppDevice,
                      pthread_mutex_t* driverMutex, int32_t value);
int32_t StopDRThread(int32_t slot);
int32_t ExecDRThread(int32_t slot);
void qv_dump_info_record(int32_t kind, int32_t entry, int32_t delta);
int32_t qv_get_dump_result_mode(void);
