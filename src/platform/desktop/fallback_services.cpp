/*
 * Gives the desktop's fallback services their few real bodies. The display formula call changes
 * nothing and answers -1, and the pointer warp goes through QCursor. The program runner uses
 * QProcess, bounded by start and finish timeouts, and the line writer writes to standard output.
 */
#include "platform/desktop/fallback_services.h"

#include <QCursor>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <iostream>

namespace kelvaro::desktop {

int FallbackDisplay::setDisplayTransferByFormula(DisplayID, float, float, float, float, float,
                                                 float, float, float, float) {
    return -1; // nothing was changed
}

void FallbackPointer::warpMouseCursorPosition(Point point) {
    // The display system's coordinates have their origin at the top-left.
    QCursor::setPos(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
}

// Starts path directly with no shell, so each argument passes as it is. Gives nothing when the
// program does not start within 2 s or does not finish within 5 s; otherwise gives its standard
// output whatever its exit status.
std::optional<std::string> QProcessRunner::run(const std::string& path,
                                               const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(path));
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(2000))
        return std::nullopt;
    process.closeWriteChannel();
    // A command that hangs must not freeze the application: give up after 5 s.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    const QByteArray out = process.readAllStandardOutput();
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}

void ConsoleOutput::writeLine(const std::string& line) {
    // std::endl flushes after every line.
    std::cout << line << std::endl;
}

} // namespace kelvaro::desktop
