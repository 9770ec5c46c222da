#include "utils/crash_log.h"

#include <QDir>
#include <QStandardPaths>

#define BACKWARD_HAS_BFD 1
#include <backward.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace backward {

// Written once at start-up on the GUI thread, read only by the signal handler.
std::string file_output_;
std::string file_header_;

void setFileOutput(const std::string& path)
{
    file_output_ = path;
}

void setFileHeader(const std::string& header)
{
    file_header_ = header;
}

} // namespace backward

namespace {

constexpr std::size_t MaxFrames = 16;
constexpr const char* Footer = "-----------------------------\n";

std::vector<backward::ResolvedTrace> resolveFrames(backward::StackTrace& stack)
{
    backward::TraceResolver resolver;
    resolver.load_stacktrace(stack);
    std::vector<backward::ResolvedTrace> frames;
    frames.reserve(stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i)
        frames.push_back(resolver.resolve(stack[i]));
    return frames;
}

// The faulting frame comes first, so the library's header has to say so.
void printFrames(std::vector<backward::ResolvedTrace>& frames, FILE* out)
{
    backward::Printer printer;
    printer.snippet = true;
    printer.inliner_context_size = 3;
    printer.trace_context_size = 3;
    printer.address = false;
    printer.object = false;
    printer.color_mode
        = isatty(fileno(out)) ? backward::ColorMode::always : backward::ColorMode::never;
    std::ostringstream text;
    printer.print(frames.begin(), frames.end(), text);
    std::string printed = text.str();
    const std::string last = "most recent call last";
    if (const auto at = printed.find(last); at != std::string::npos)
        printed.replace(at, last.size(), "most recent call first");
    std::fwrite(printed.data(), 1, printed.size(), out);
    std::fflush(out);
}

void writeCrashFile(std::vector<backward::ResolvedTrace>& frames)
{
    if (backward::file_output_.empty())
        return;
    // "w" empties an earlier log: the file holds the last crash only.
    FILE* file = std::fopen(backward::file_output_.c_str(), "w");
    if (!file)
        return;
    std::fputs(backward::file_header_.c_str(), file);
    std::fputc('\n', file);
    printFrames(frames, file);
    std::fputs(Footer, file);
    std::fclose(file);
}

void* faultingInstruction(void* context)
{
#ifdef REG_RIP
    return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    return nullptr;
#endif
}

[[noreturn]] void onFatalSignal(int, siginfo_t* info, void* context)
{
    backward::StackTrace stack;
    if (void* at = faultingInstruction(context))
        stack.load_from(at, MaxFrames, context, info->si_addr);
    else
        stack.load_here(MaxFrames, context, info->si_addr);
    auto frames = resolveFrames(stack);
    printFrames(frames, stderr);

    std::fprintf(stderr, "\nSaving backlog in: %s", backward::file_output_.c_str());
    std::fflush(stderr);
    writeCrashFile(frames);

    psiginfo(info, nullptr);
    // The handler was reset on entry, so this ends the process the default way.
    std::raise(info->si_signo);
    _exit(EXIT_FAILURE);
}

/// Installs the handler for the fatal signals when the program is loaded, before main, on a
/// stack of its own so that a stack overflow can still be reported.
class FatalSignalHandling
{
public:
    FatalSignalHandling()
        : _stack(static_cast<char*>(std::malloc(StackSize)))
    {
        if (_stack) {
            stack_t alternate {};
            alternate.ss_sp = _stack.get();
            alternate.ss_size = StackSize;
            sigaltstack(&alternate, nullptr);
        }
        for (int signal : { SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGSEGV, SIGSYS, SIGTRAP,
                 SIGXCPU, SIGXFSZ }) {
            struct sigaction action
            {
            };
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
            sigfillset(&action.sa_mask);
            sigdelset(&action.sa_mask, signal);
            action.sa_sigaction = &onFatalSignal;
            sigaction(signal, &action, nullptr);
        }
    }

private:
    static constexpr std::size_t StackSize = 8 * 1024 * 1024;
    struct FreeDeleter
    {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeDeleter> _stack;
};

const FatalSignalHandling fatalSignalHandling;

} // namespace

QString CrashLogPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return QDir::cleanPath(folder + "/crash_log.txt");
}

void ConfigureBackwardCPP()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // A folder that cannot be made leaves only the standard error output at a crash.
    QDir().mkpath(folder);
    backward::setFileOutput(CrashLogPath().toStdString());
    backward::setFileHeader(QString("version: %0").arg(SaplaVersion).toStdString());
}
