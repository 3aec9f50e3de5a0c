// Quellix: per-processor load in the tray and in a small translucent window.
#include "cpu/CpuUsage.h"
#include "cpu/ProcessorGroups.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/FileStore.h"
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

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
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
    // written: a second start asks the running one to show its window.
    const std::string configFileName = settings::ConfigFileNameFor(QApplication::applicationFilePath().toStdString());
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
    instance.Listen([&main] { main.ShowRequested(); });
    // Declared after the window, so that it is gone before the window is.
    const platform::SessionEnd sessionEnd([&main] { main.QueryEndSession(); }, [] { QCoreApplication::exit(0); },
                                          [&main] { main.StopSampling(); });
    return QApplication::exec();
}
