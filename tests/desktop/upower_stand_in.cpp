// A stand-in for UPower on a given bus: owns org.freedesktop.UPower and answers
// GetAll on the display device with the properties on its command line, written
// Name=type:value with the bus's type letters (d, u, b, x, s), for example
//   kelvaro_upower_stand_in unix:path=/tmp/bus Percentage=d:48.5 State=u:2
// Says "ready" on standard output once it owns the name; runs until ended or
// its parent ends.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

class DisplayDevice : public QDBusVirtualObject {
public:
    explicit DisplayDevice(QVariantMap properties) : properties_(std::move(properties)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.DBus.Properties" ||
            message.member() != "GetAll")
            return false;
        if (message.arguments().value(0).toString() == "org.freedesktop.UPower.Device")
            connection.send(message.createReply(QVariant(properties_)));
        else
            connection.send(message.createReply(QVariant(QVariantMap())));
        return true;
    }

private:
    QVariantMap properties_;
};

bool parseProperty(const QString& argument, QVariantMap& properties) {
    const qsizetype equals = argument.indexOf('=');
    const qsizetype colon = argument.indexOf(':', equals);
    if (equals <= 0 || colon != equals + 2)
        return false;
    const QString name = argument.left(equals);
    const QChar type = argument[equals + 1];
    const QString value = argument.mid(colon + 1);
    if (type == 'd')
        properties[name] = value.toDouble();
    else if (type == 'u')
        properties[name] = value.toUInt();
    else if (type == 'b')
        properties[name] = value == "true";
    else if (type == 'x')
        properties[name] = value.toLongLong();
    else if (type == 's')
        properties[name] = value;
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Gone with the test that started it, however that test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 1;
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: %s bus-address [Name=type:value...]\n", argv[0]);
        return 2;
    }
    QVariantMap properties;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        if (!parseProperty(arguments[i], properties)) {
            std::fprintf(stderr, "bad property: %s\n", qPrintable(arguments[i]));
            return 2;
        }

    QDBusConnection bus = QDBusConnection::connectToBus(arguments[1], "bus");
    DisplayDevice device(properties);
    if (!bus.isConnected() ||
        !bus.registerVirtualObject("/org/freedesktop/UPower/devices/DisplayDevice", &device) ||
        !bus.registerService("org.freedesktop.UPower")) {
        std::fprintf(stderr, "cannot stand in for UPower on %s\n", qPrintable(arguments[1]));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
