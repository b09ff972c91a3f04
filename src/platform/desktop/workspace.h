#pragma once

// Wake notices on Linux.
// Implements: Workspace with systemd-logind's PrepareForSleep(false) signal on the
// system bus (or a bus at a given address), delivered on the main thread. Without
// a bus the application runs without wake notices, which it says once on its error sink.
// Does not implement: the notice before sleep, other notifications.

#include "platform/error_sink.h"
#include "platform/workspace.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace kelvaro::desktop {

class DesktopWorkspace : public QObject, public Workspace {
    Q_OBJECT
public:
    // An empty address is the system bus. Needs a Qt application for delivery.
    // A bus it cannot reach or listen on is said on errors.
    explicit DesktopWorkspace(std::string busAddress = {}, ErrorSink errors = writeErrorLine);
    ~DesktopWorkspace() override;

    void addWakeObserver(std::function<void()> observer) override;

    // Whether the signal is being listened for.
    bool listening() const { return listening_; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    std::string connectionName_;
    bool listening_ = false;
    std::vector<std::function<void()>> observers_;
};

} // namespace kelvaro::desktop
