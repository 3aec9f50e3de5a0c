// Quellix: per-processor load in the tray and in a small translucent window.
#include "common/Program.h"
#include "cpu/CpuUsage.h"
#include "cpu/ProcessorGroups.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/DisplayCheck.h"
#include "platform/FileStore.h"
#include "platform/Launch.h"
#include "platform/Registry.h"
#include "platform/Session.h"
#include "platform/SessionManager.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/TrayHost.h"
#include "settings/ConfigRecord.h"
#include "ui/Pictures.h"
#include "ui/fmTest.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char HelpText[] = "Usage: quellix [-stdicons]\n"
                            "       quellix --autostart on|off\n"
                            "       quellix --quit\n"
                            "       quellix --help | --version\n"
                            "\n"
                            "Shows the load of each processor as bars in the system tray and, in a\n"
                            "window opened from the tray, as history graphs.\n"
                            "\n"
                            "  -stdicons       the main menu with its second set of icons\n"
                            "  --autostart on  start this executable with each desktop session (an entry\n"
                            "                  in $XDG_CONFIG_HOME/autostart, else ~/.config/autostart)\n"
                            "  --autostart off no longer (the entry goes)\n"
                            "  --quit          end the copy of this executable that runs for this user,\n"
                            "                  saving its settings as Exit does; status 1 when none runs\n"
                            "  --help          this text\n"
                            "  --version       the program's version\n";

// Answers --autostart on|off on the terminal: the exit status.
int Autostart(const char* choice) {
    const bool on = choice && std::strcmp(choice, "on") == 0;
    if (!on && !(choice && std::strcmp(choice, "off") == 0)) {
        std::fprintf(stderr, "quellix: --autostart takes on or off\nTry 'quellix --help'.\n");
        return 2;
    }
    const std::string config = platform::UserConfigFolder();
    if (config.empty()) {
        std::fprintf(stderr, "quellix: neither XDG_CONFIG_HOME nor HOME is an absolute path: no autostart folder\n");
        return 1;
    }
    const std::string entry = config + "/autostart/" + common::DesktopId + ".desktop";
    if (!on) {
        const std::string error = platform::RemoveDesktopEntry(entry);
        if (!error.empty()) {
            std::fprintf(stderr, "quellix: %s\n", error.c_str());
            return 1;
        }
        std::printf("Quellix no longer starts with the session (%s is gone).\n", entry.c_str());
        return 0;
    }
    const std::string executable = platform::ExecutablePath();
    if (executable.empty()) {
        std::fprintf(stderr, "quellix: cannot find the path of this executable\n");
        return 1;
    }
    // TryExec: once the executable is gone (a removed package) the desktop
    // skips the entry at login instead of failing to start it.
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quellix\n"
                             "Comment=Processor load in the system tray\n"
                             "TryExec=" +
                             platform::DesktopEntryString(executable) +
                             "\n"
                             "Exec=" +
                             platform::DesktopEntryExecArgument(executable) +
                             "\n"
                             "Icon=quellix\n"
                             "Terminal=false\n";
    const std::string error = platform::WriteDesktopEntry(entry, text);
    if (!error.empty()) {
        std::fprintf(stderr, "quellix: %s\n", error.c_str());
        return 1;
    }
    std::printf("Quellix starts with the session from now on: %s runs %s\n", entry.c_str(), executable.c_str());
    return 0;
}

// The settings file of the executable at `executable`: beside it, or for an
// installed one in the user's configuration folder. It names the instance.
// Beside the executable where it was built or unpacked; for an installed one
// in the user's configuration folder. Empty: no folder for it at all.
std::string SettingsFileOf(const std::string& executable) {
    return platform::SettingsFilePath(settings::ConfigFileNameFor(executable),
                                      platform::IsInstalledCopy(executable, common::InstalledMarker), "quellix.cfg");
}

void SayNoSettingsFolder() {
    std::fprintf(stderr, "quellix: no folder for the settings: XDG_CONFIG_HOME, HOME and this account's home "
                         "folder give no absolute path\n");
}

// Answers --quit on the terminal: the exit status.
int Quit() {
    const std::string executable = platform::ExecutablePath();
    if (executable.empty()) {
        std::fprintf(stderr, "quellix: cannot find the path of this executable\n");
        return 1;
    }
    const std::string configFileName = SettingsFileOf(executable);
    if (configFileName.empty()) {
        SayNoSettingsFolder();
        return 1;
    }
    using Outcome = platform::TSingleInstance::QuitOutcome;
    switch (platform::TSingleInstance::AskToQuit(platform::InstanceKey("quellix", configFileName),
                                                 std::chrono::seconds(10))) {
    case Outcome::Ended: return 0;
    case Outcome::NoneRunning:
        std::fprintf(stderr, "quellix: no copy of %s runs for this user\n", executable.c_str());
        return 1;
    case Outcome::NoAnswer:
        std::fprintf(stderr, "quellix: the copy on %s takes no request\n", configFileName.c_str());
        return 1;
    case Outcome::StillRunning:
        std::fprintf(stderr, "quellix: the copy on %s was asked to end but still runs after 10 s\n",
                     configFileName.c_str());
        return 1;
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // Answers on the terminal, without a display.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(HelpText, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quellix %s\n", common::ProgramVersion);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--autostart") == 0)
        return Autostart(argc == 3 ? argv[2] : nullptr);
    if (argc > 1 && std::strcmp(argv[1], "--quit") == 0) {
        if (argc == 2)
            return Quit();
        std::fprintf(stderr, "quellix: --quit takes nothing more\nTry 'quellix --help'.\n");
        return 2;
    }
    // On a Wayland session through XWayland: trays and window moves are X11's.
    platform::PreferXWayland();
    // Said here in a line, before the toolkit would abort without a display.
    // The toolkit takes a display named on the command line over DISPLAY.
    const char* displayName = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            displayName = argv[i + 1];
    if (const std::string problem = platform::DisplayProblem(displayName); !problem.empty()) {
        std::fprintf(stderr, "quellix: %s\n", problem.c_str());
        return 1;
    }
    platform::AskLongTimeSlice();
    platform::HoldSessionSignals();
    platform::TakeSessionManager();
    platform::IgnoreFileSizeLimitSignal();
    platform::PreferPlainImageUploads();
    platform::PreferPlainEventLoop();
    QApplication app(argc, argv);
    platform::StayOffAnAbsentSessionBus();
    platform::GiveBackSessionManager();
    // One instance per settings file, claimed before anything is read or
    // written: a second start asks the running one to show its window,
    // --quit asks it to end.
    const std::string configFileName = SettingsFileOf(QApplication::applicationFilePath().toStdString());
    if (configFileName.empty()) {
        SayNoSettingsFolder();
        return 1;
    }
    platform::TSingleInstance instance(platform::InstanceKey("quellix", configFileName));
    if (instance.Result() == platform::TSingleInstance::Outcome::Asked)
        return 0;
    if (instance.Result() == platform::TSingleInstance::Outcome::NoAnswer) {
        std::fprintf(stderr, "Quellix runs already on %s and takes no request.\n", configFileName.c_str());
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Quellix"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ui::Logo())));

    std::unique_ptr<cpu::CpuUsage> sampler;
    try {
        sampler = std::make_unique<cpu::CpuUsage>(platform::MachineRegistry(), platform::MachineSystem());
    } catch (...) {
        platform::HandleException();
        return 1;
    }

    // More than four processors are shown as four groups of them.
    cpu::GroupedUsage grouped(*sampler);
    ui::TMain main(grouped, platform::MachineSystem(), configFileName, QApplication::arguments());
    main.show();
    instance.Listen([&main] { main.ShowRequested(); }, [&main] { main.ExitClick(); });
    // Declared after the window, so that it is gone before the window is.
    const platform::SessionEnd sessionEnd([&main](bool ending) { main.QueryEndSession(ending); },
                                          [&main] { main.EndSessionCancelled(); }, [] { QCoreApplication::exit(0); },
                                          [&main] { main.StopSampling(); });
    return QApplication::exec();
}
