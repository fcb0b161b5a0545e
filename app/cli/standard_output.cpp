/*
 * Performs writes to standard output and reports whether they arrived, so a reader that went away
 * can be told apart from a real failure. FlushStandardOutput empties the C++ stream and then the C
 * stdio buffer before it reads errno. WriteStandardOutput flushes first, so earlier buffered text
 * goes out ahead of its own raw write() calls, and OutputFailureMessage turns a failed check into
 * the user's line.
 */
#include "app/cli/standard_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <unistd.h>

namespace orvexa::cli {

void IgnoreBrokenPipeSignal() {
    std::signal(SIGPIPE, SIG_IGN);
}

OutputCheck FlushStandardOutput() {
    // errno is cleared so a value left by an earlier call is not taken as this flush's reason; it
    // stays 0 when the streams fail without setting it.
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0 && std::cout.good()) {
        return {};
    }
    return {error == EPIPE ? OutputState::ReaderGone : OutputState::Failed, error};
}

OutputCheck WriteStandardOutput(std::string_view text) {
    if (const OutputCheck pending = FlushStandardOutput(); pending.state != OutputState::Written) {
        return pending;
    }
    // write() may take only part of the text: the loop drops what went out and writes the rest,
    // and starts the call again after EINTR.
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            return {error == EPIPE ? OutputState::ReaderGone : OutputState::Failed, error};
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string OutputFailureMessage(const OutputCheck& check) {
    std::string message = "orvexactl: cannot write to standard output";
    if (check.error != 0) {
        message += ": ";
        message += std::generic_category().message(check.error);
    }
    return message;
}

}  // namespace orvexa::cli
