// The bounded queue between two threads, and the unlimited recycling list.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Linux/video/common/qv_queue.h"

namespace {

using namespace std::chrono_literals;

int items[8];

struct Bounded {
    qv_queue_t* q = nullptr;
    explicit Bounded(uint32_t n) { EXPECT_EQ(qv_queue_create(&q, n), QV_QUEUE_OK); }
    ~Bounded() { qv_queue_destroy(q); }
};

TEST(QvQueue, NewQueueIsStoppedUntilTheOwnerStartsIt) {
    Bounded b(5);
    void* out = &items[0];
    EXPECT_EQ(qv_queue(b.q, &items[1]), QV_QUEUE_STOPPED);
    EXPECT_EQ(qv_dequeue(b.q, &out), QV_QUEUE_STOPPED);
    EXPECT_EQ(out, nullptr);
    qv_queue_set_status(b.q, QV_QUEUE_CONTINUE);
    EXPECT_EQ(qv_queue(b.q, &items[1]), QV_QUEUE_OK);
    EXPECT_EQ(qv_get_element_size(b.q), 1u);
}

TEST(QvQueue, RefusesBadInput) {
    qv_queue_t* q = nullptr;
    EXPECT_EQ(qv_queue_create(nullptr, 5), QV_QUEUE_INVALID);
    EXPECT_EQ(qv_queue_create(&q, 0), QV_QUEUE_INVALID);  // no room would block the first producer for ever
    EXPECT_EQ(q, nullptr);
    Bounded b(2);
    qv_queue_set_status(b.q, QV_QUEUE_CONTINUE);
    EXPECT_EQ(qv_queue(b.q, nullptr), QV_QUEUE_INVALID);
    EXPECT_EQ(qv_queue(nullptr, &items[0]), QV_QUEUE_INVALID);
    EXPECT_EQ(qv_dequeue(nullptr, nullptr), QV_QUEUE_INVALID);
    EXPECT_EQ(qv_dequeue(b.q, nullptr), QV_QUEUE_INVALID);
    EXPECT_EQ(qv_get_element_size(nullptr), 0u);
    qv_queue_set_status(nullptr, QV_QUEUE_STOP);  // ignored
    qv_queue_signal(nullptr);
    qv_queue_destroy(nullptr);
}

TEST(QvQueue, ElementsLeaveInTheOrderTheyCame) {
    Bounded b(3);
    qv_queue_set_status(b.q, QV_QUEUE_CONTINUE);
    // Around the ring twice.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_queue(b.q, &items[i]), QV_QUEUE_OK);
        for (int i = 0; i < 3; ++i) {
            void* out = nullptr;
            ASSERT_EQ(qv_dequeue(b.q, &out), QV_QUEUE_OK);
            EXPECT_EQ(out, &items[i]);
        }
    }
    EXPECT_EQ(qv_get_element_size(b.q), 0u);
}

TEST(QvQueue, FullQueueBlocksTheProducerUntilADequeue) {
    Bounded b(5);
    qv_queue_set_status(b.q, QV_QUEUE_CONTINUE);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(qv_queue(b.q, &items[i]), QV_QUEUE_OK);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        EXPECT_EQ(qv_queue(b.q, &items[5]), QV_QUEUE_OK);
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done);
    void* out = nullptr;
    ASSERT_EQ(qv_dequeue(b.q, &out), QV_QUEUE_OK);
    EXPECT_EQ(out, &items[0]);
    producer.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(qv_get_element_size(b.q), 5u);
}

TEST(QvQueue, EmptyQueueBlocksTheConsumerUntilAnEnqueue) {
    Bounded b(5);
    qv_queue_set_status(b.q, QV_QUEUE_CONTINUE);
    void* out = nullptr;
    std::thread consumer([&] { EXPECT_EQ(qv_dequeue(b.q, &out), QV_QUEUE_OK); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(qv_queue(b.q, &items[3]), QV_QUEUE_OK);
    consumer.join();
    EXPECT_EQ(out, &items[3]);
}

TEST(QvQueue, StopReleasesABlockedConsumer) {
    Bounded b(5);
    qv_queue_set_status(b.q, QV_QUEUE_CONTINUE);
    void* out = &items[0];
    std::thread consumer([&] { EXPECT_EQ(qv_dequeue(b.q, &out), QV_QUEUE_STOPPED); });
    std::this_thread::sleep_for(50ms);
    qv_queue_set_status(b.q, QV_QUEUE_STOP);
    qv_queue_signal(b.q);
    consumer.join();
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(qv_queue(b.q, &items[1]), QV_QUEUE_STOPPED);  // and every later call
}

struct Unlimited {
    qv_unlimited_queue_t* q = nullptr;
    Unlimited() { EXPECT_EQ(qv_unlimited_queue_create(&q), 0); }
    ~Unlimited() { qv_unlimited_queue_destroy(q); }
};

TEST(QvUnlimitedQueue, NewestFirstLookups) {
    Unlimited u;
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, nullptr, 1), nullptr);  // empty
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_unlimited_queue(u.q, &items[i]), 0);
    // A lookup without remove leaves the node.
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, nullptr, 0), &items[2]);
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, nullptr, 0), &items[2]);
    // An element not listed: null, nothing changes.
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, &items[7], 1), nullptr);
    // A named element from the middle.
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, &items[1], 1), &items[1]);
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, &items[1], 0), nullptr);
    // The rest, newest first.
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, nullptr, 1), &items[2]);
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, nullptr, 1), &items[0]);
    EXPECT_EQ(qv_unlimited_queue_get_element(u.q, nullptr, 1), nullptr);
}

TEST(QvUnlimitedQueue, RefusesBadInputAndDestroysWhatItHolds) {
    EXPECT_EQ(qv_unlimited_queue_create(nullptr), -1);
    Unlimited u;
    EXPECT_EQ(qv_unlimited_queue(u.q, nullptr), -1);
    EXPECT_EQ(qv_unlimited_queue(nullptr, &items[0]), -1);
    EXPECT_EQ(qv_unlimited_queue_get_element(nullptr, nullptr, 0), nullptr);
    // Nodes still listed at destruction are freed (the leak checker watches).
    ASSERT_EQ(qv_unlimited_queue(u.q, &items[0]), 0);
    ASSERT_EQ(qv_unlimited_queue(u.q, &items[1]), 0);
    qv_unlimited_queue_destroy(nullptr);
}

}  // namespace
