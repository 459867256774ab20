// Threads, mutexes and the timer: the cooperative stop protocol, kill of a finished thread, the
// unterminated-thread report, priority codes, and timer adjust, pause and restart.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>

#include "base/base_int.h"
#include "base/sys.h"
#include "framework.h"

using testutil::Args;
using testutil::Framework;
using testutil::ScratchDir;

namespace {

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

struct Worker {
    std::atomic<int> passes{0};
    std::atomic<int> answeredStop{0};
    std::atomic<int> nice{99};
};

// The loop every worker of the system runs: poll, leave when asked, finish with SYS_ThreadExit(null).
int32 pollingBody(void *data) {
    Worker *worker = (Worker *)data;
    SYS_Thread_p self = SYS_ThreadSelf();
    worker->nice = getpriority(PRIO_PROCESS, (id_t)gettid());
    while (SYS_ThreadExit(self) == 0) worker->passes++;
    worker->answeredStop = 1;
    SYS_ThreadExit(nullptr);
    return 0;
}

int32 quickBody(void *data) {
    ((Worker *)data)->passes = 1;
    SYS_ThreadExit(nullptr);
    return 0;
}

int32 returningBody(void *data) {
    ((Worker *)data)->passes = 1;
    return 0;  // no SYS_ThreadExit(null)
}

}  // namespace

TEST(Mutex, NullIsANoOpAndLocksAreRecursive) {
    EXPECT_EQ(SYS_MutexLock(nullptr), 0);
    EXPECT_EQ(SYS_MutexUnlock(nullptr), 0);
    EXPECT_EQ(SYS_MutexDestroy(nullptr), 0);
    SYS_Thread_Mutex_p mutex = SYS_MutexCreate();
    ASSERT_NE(mutex, nullptr);
    SYS_MutexLock(mutex);
    SYS_MutexLock(mutex);  // the holder may take it again
    SYS_MutexUnlock(mutex);
    SYS_MutexUnlock(mutex);
    SYS_MutexDestroy(mutex);
    EXPECT_EQ(SYS_MemCount(), 0);
}

TEST(Thread, StopProtocolAndLogLines) {
    ScratchDir dir("thread-stop");
    Worker worker;
    {
        Framework fw({"prog", "-v"});
        SYS_Thread_p thread = SYS_ThreadCreate(pollingBody, &worker, SYS_PRIO_BELOW, "poller");
        ASSERT_NE(thread, nullptr);
        while (worker.passes < 2) SYS_Sleep(5);
        EXPECT_EQ(worker.answeredStop, 0);  // 0 until a stop is asked for
        EXPECT_EQ(SYS_ThreadKill(thread), 0);
        EXPECT_EQ(worker.answeredStop, 1);
        EXPECT_EQ(worker.nice, 5);  // below normal
        EXPECT_EQ(SYS_ThreadKill(nullptr), -1);
        EXPECT_EQ(errGetLastError(), ERR_INVALID_ARG);
    }
    std::string log = testutil::readFile(dir.file("debug.log"));
    const char *order[] = {
        "] create thread: \"poller\"\n",
        "] thread created: \"poller\" (priority: -1)\n",
        "] [SYS_ThreadKill] terminate thread: \"poller\"\n",
        "] [SYS_ThreadExit] thread: 'poller' state: 2\n",
        "] [SYS_ThreadKill] thread: 'poller' state: 2\n",
    };
    size_t at = 0;
    for (const char *line : order) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("[thread][thread.cpp:"), std::string::npos);
    EXPECT_EQ(count(log, "Unterminated"), 0u);
}

TEST(Thread, KillOfFinishedThreadsReturnsAtOnce) {
    ScratchDir dir("thread-finished");
    Worker exited, returned;
    {
        Framework fw({"prog", "-v"});
        SYS_Thread_p a = SYS_ThreadCreate(quickBody, &exited, 5, "exits");
        SYS_Thread_p b = SYS_ThreadCreate(returningBody, &returned, SYS_PRIO_NORMAL, "returns");
        while (a->state.load() != SYS_THREAD_FINISHED || b->state.load() != SYS_THREAD_FINISHED) SYS_Sleep(5);
        EXPECT_EQ(SYS_ThreadKill(a), 0);
        EXPECT_EQ(SYS_ThreadKill(b), 0);  // never waits for a body that simply returned
    }
    std::string log = testutil::readFile(dir.file("debug.log"));
    EXPECT_NE(log.find("thread created: \"exits\" (priority: 5)\n"), std::string::npos);
    EXPECT_EQ(count(log, "[SYS_ThreadKill] thread: 'exits' state: 2\n"), 1u);
    EXPECT_EQ(count(log, "[SYS_ThreadKill] thread: 'returns' state: 2\n"), 1u);
}

TEST(Thread, UnterminatedThreadIsReportedAtShutdown) {
    ScratchDir dir("thread-left");
    Worker worker;
    {
        Framework fw({"prog", "-v", "-debug-memleak"});
        SYS_Thread_p thread = SYS_ThreadCreate(quickBody, &worker, SYS_PRIO_NORMAL, "forgotten");
        ASSERT_NE(thread, nullptr);
        // shutdown may only run once no framework thread is still at work
        while (thread->state.load() != SYS_THREAD_FINISHED) SYS_Sleep(5);
        SYS_Sleep(100);
    }
    std::string log = testutil::readFile(dir.file("debug.log"));
    EXPECT_NE(log.find("[thread][thread.cpp:"), std::string::npos);
    EXPECT_NE(log.find("] !!! Unterminated thread: \"forgotten\"\n"), std::string::npos);
    // the record is not released by the thread shutdown, so the leak report lists it
    std::string report = testutil::readFile(dir.file("debug.memleaks"));
    EXPECT_NE(report.find("] SYS_ThreadCrea"), std::string::npos) << report;
}

TEST(Thread, PriorityCodesMapToNiceValues) {
    struct {
        int32 code, nice, ok;
    } cases[] = {{-1, 5, 1}, {0, 0, 1}, {1, -5, 1}, {2, -10, 1}, {5, 0, 0}, {-2, 0, 0}};
    for (auto c : cases) {
        int32 ok = -1;
        EXPECT_EQ(_SYS_ThreadNice(c.code, &ok), c.nice) << c.code;
        EXPECT_EQ(ok, c.ok) << c.code;
    }
}

TEST(ThreadDeathTest, SelfFromAForeignThreadEndsTheProcess) {
    ScratchDir dir("thread-foreign");
    auto foreignSelf = [] {
        Args args({"prog", "-c"});
        SYS_BaseInit(nullptr, args.count(), args.argv(), nullptr);
        SYS_ThreadSelf();  // the main thread is not a framework thread
    };
    EXPECT_EXIT(foreignSelf(), testing::ExitedWithCode(1), "");
}

TEST(Timer, ResetAdjustAndNegativeRestart) {
    SYS_TimerReset();
    SYS_Sleep(30);
    int32 t = SYS_TimerGet();
    EXPECT_GE(t, 30);
    EXPECT_LT(t, 1000);

    SYS_TimerReset();
    SYS_TimerSetAdjust(-5000);  // a negative shift moves the timer forward
    EXPECT_GE(SYS_TimerGet(), 5000);
    EXPECT_EQ(SYS_TimerSetAdjust(500), -4500);
    EXPECT_EQ(SYS_TimerSetAdjust(500), -4000);  // adjustments add up
    t = SYS_TimerGet();
    EXPECT_GE(t, 4000);
    EXPECT_LT(t, 5000);

    EXPECT_EQ(SYS_TimerSetAdjust(6000), 2000);  // now it would read negative: restart at 0
    EXPECT_EQ(SYS_TimerGet(), 0);
    SYS_Sleep(20);
    t = SYS_TimerGet();  // counts from the moment of the restart
    EXPECT_GE(t, 20);
    EXPECT_LT(t, 1000);
}

TEST(Timer, PauseHoldsTheValueAndResumesFromIt) {
    SYS_TimerReset();
    SYS_TimerSetAdjust(-10000);
    SYS_TimerPause();
    int32 held = SYS_TimerGet();
    SYS_Sleep(40);
    EXPECT_EQ(SYS_TimerGet(), held);
    SYS_TimerPause();
    int32 resumed = SYS_TimerGet();
    EXPECT_GE(resumed, held);
    EXPECT_LT(resumed, held + 30);  // the pause's length is not counted
}
