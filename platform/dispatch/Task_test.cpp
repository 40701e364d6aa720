#include "platform/dispatch/Task.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace {

using dsp::MoveOnlyFunction;
using dsp::Task;

// A callable of each storage: small enough to sit inline, and too big for that.
struct Sizes {
    const char* name;
    std::function<Task(std::shared_ptr<int> owned, int* calls)> make;
};

void PrintTo(const Sizes& value, std::ostream* out)
{
    *out << value.name;
}

class TaskStorageTest : public ::testing::TestWithParam<Sizes> { };

TEST_P(TaskStorageTest, RunsAfterMovesAndFreesItsCapturesOnce)
{
    auto owned = std::make_shared<int>(5);
    int calls = 0;
    Task task = GetParam().make(owned, &calls);
    EXPECT_EQ(owned.use_count(), 2);
    Task moved = std::move(task);
    Task movedAgain;
    movedAgain = std::move(moved);
    EXPECT_FALSE(task);
    EXPECT_FALSE(moved);
    ASSERT_TRUE(movedAgain);
    movedAgain();
    movedAgain();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(owned.use_count(), 2);
    movedAgain = nullptr;
    EXPECT_EQ(owned.use_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Storage, TaskStorageTest,
    ::testing::Values(Sizes { "Inline",
                          [](std::shared_ptr<int> owned, int* calls) {
                              return Task([owned = std::move(owned), calls] { *calls += *owned == 5; });
                          } },
        Sizes { "Heap",
            [](std::shared_ptr<int> owned, int* calls) {
                std::array<char, 256> padding {};
                return Task(
                    [owned = std::move(owned), calls, padding] { *calls += *owned == 5 && padding[0] == 0; });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TaskTest, KeepsMoveOnlyCapturesAndPassesArgumentsAndResults)
{
    MoveOnlyFunction<int(int)> addOwned([owned = std::make_unique<int>(40)](int v) { return *owned + v; });
    EXPECT_EQ(addOwned(2), 42);
}

TEST(TaskTest, EmptySourcesGiveAnEmptyTaskThatThrowsWhenCalled)
{
    void (*nothing)() = nullptr;
    std::array<Task, 4> tasks { Task(), Task(nullptr), Task(std::function<void()>()), Task(nothing) };
    for (auto& task : tasks) {
        EXPECT_FALSE(task);
        EXPECT_THROW(task(), std::bad_function_call);
    }
}

TEST(TaskTest, ClearingFromInsideACaptureDestructorSeesItEmpty)
{
    // A capture whose destructor looks back at the task it lives in.
    struct LooksBack {
        Task* home;
        bool* sawEmpty;
        ~LooksBack()
        {
            if (home)
                *sawEmpty = !*home;
        }
        LooksBack(Task* h, bool* s)
            : home { h }
            , sawEmpty { s }
        {
        }
        LooksBack(LooksBack&& other) noexcept
            : home { std::exchange(other.home, nullptr) }
            , sawEmpty { other.sawEmpty }
        {
        }
    };
    bool sawEmpty = false;
    Task task;
    task = Task([looksBack = LooksBack(&task, &sawEmpty)] {});
    task = nullptr;
    EXPECT_TRUE(sawEmpty);
}

} // namespace
