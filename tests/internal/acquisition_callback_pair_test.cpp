// acquisition_callback_pair_test.cpp - CallbackPair on its own: readers on
// other threads never load a callback with a context stored with another.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "acquisition/callback_pair.h"

namespace kx {
namespace {

int32_t KX_API First(SnapInfo*) { return 1; }
int32_t KX_API Second(SnapInfo*) { return 2; }

TEST(CallbackPairTest, StartsEmpty) {
    CallbackPair pair;
    SnapCallback callback = &First;
    void* context = &callback;
    pair.Load(&callback, &context);
    EXPECT_EQ(nullptr, callback);
    EXPECT_EQ(nullptr, context);
}

// One writer (as under the device lock) stores the two pairs and the empty
// one in turn as fast as it can; readers check every pair they load.
TEST(CallbackPairTest, ReadersLoadOnlyPairsAsStored) {
    CallbackPair pair;
    int firstContext = 0;
    int secondContext = 0;
    struct Stored {
        SnapCallback callback;
        void* context;
    };
    const Stored stored[] = {{&First, &firstContext}, {&Second, &secondContext}, {nullptr, nullptr}};
    constexpr long kStores = 200000;

    std::atomic<bool> done{false};
    std::atomic<long> mixed{0};
    std::atomic<long> loads{0};
    std::atomic<int> started{0};
    constexpr int kReaders = 2;
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            started.fetch_add(1);
            while (!done.load(std::memory_order_relaxed)) {
                SnapCallback callback = nullptr;
                void* context = nullptr;
                pair.Load(&callback, &context);
                const bool matches = (callback == &First && context == &firstContext) ||
                                     (callback == &Second && context == &secondContext) ||
                                     (callback == nullptr && context == nullptr);
                if (!matches) mixed.fetch_add(1);
                loads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // The readers first, so that the stores meet them (threads start late under Wine).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (started.load() < kReaders && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    for (long i = 0; i < kStores; ++i) {
        const Stored& s = stored[i % 3];
        pair.Store(s.callback, s.context);
    }
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(0, mixed.load()) << "in " << loads.load() << " loads";
    EXPECT_EQ(kReaders, started.load()) << "the readers did not start in time";
    const Stored& last = stored[(kStores - 1) % 3];
    EXPECT_EQ(last.callback, pair.Callback());
    EXPECT_EQ(last.context, pair.Context());
}

}  // namespace
}  // namespace kx
