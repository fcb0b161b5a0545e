/*
 * Starts a program as a separate process with posix_spawn and never waits for it on the calling
 * thread; a detached thread reaps it instead. SystemProcessRunner hands out a single shared
 * instance.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/process_runner.h"

extern char** environ;

namespace orvexa::platform {
namespace {

class SpawnProcessRunner final : public ProcessRunner {
  public:
    bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingFolder) override {
        // The program path doubles as argv[0]. The argv pointers point into argvText's strings,
        // which stay alive until posix_spawn returns.
        std::vector<std::string> argvText{program};
        argvText.insert(argvText.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(argvText.size() + 1);
        for (std::string& text : argvText) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        pid_t child = 0;
        // Unlike posix_spawnp, posix_spawn does not search PATH, so program must be a path. The
        // child inherits this process's environment. A nonzero result is an error number, not
        // errno.
        const int result =
            posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (result != 0) {
            return false;
        }
        // Reap the child when it ends, so a detached helper never lingers as a zombie.
        std::thread([child] {
            int status = 0;
            waitpid(child, &status, 0);
        }).detach();
        return true;
    }
};

}  // namespace

ProcessRunner& SystemProcessRunner() {
    static SpawnProcessRunner runner;
    return runner;
}

}  // namespace orvexa::platform
