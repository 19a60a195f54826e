#include "backend/qt/mpris.h"

#include "backend/qt/sessionbus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QUrl>
#include <unistd.h>

namespace win16::qt {

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The window commands the methods post.
constexpr uint16_t kPlay = 501, kStop = 506, kOpenPath = 1005;

const MprisBridge::Player kPlayers[] = {
    {"maudio", "vornsound", "VornSound Player"},
};

}  // namespace

std::unique_ptr<MprisBridge> MprisBridge::start(const QString& program, Sink sink)
{
    const Player* p = nullptr;
    for (const Player& player : kPlayers)
        if (program == QLatin1String(player.module))
            p = &player;
    if (!p || !sessionBusThere())
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<MprisBridge> b(new MprisBridge(bus, *p, std::move(sink)));
    if (!bus.registerVirtualObject(kPath, b.get(), QDBusConnection::SingleNode))
        return nullptr;
    // A second player on the same bus takes the name with its process id.
    QString name = QString("org.mpris.MediaPlayer2.") + p->busSuffix;
    if (!bus.registerService(name)) {
        name += QString(".instance%1").arg(getpid());
        if (!bus.registerService(name)) {
            bus.unregisterObject(kPath);
            return nullptr;
        }
    }
    b->busName_ = name;
    return b;
}

MprisBridge::MprisBridge(QDBusConnection bus, const Player& player, Sink sink)
    : bus_(std::move(bus)), identity_(player.identity), desktopEntry_(player.module), sink_(std::move(sink))
{
    announced_ = properties(kPlayer);
}

MprisBridge::~MprisBridge()
{
    // At the process's exit Qt may have closed the bus already (it has no
    // bus service then): the name goes with the connection.
    if (!busName_.isEmpty() && bus_.interface())
        bus_.unregisterService(busName_);
    bus_.unregisterObject(kPath);
}

QString MprisBridge::playbackStatus() const
{
    if (state_.playing)
        return "Playing";
    // Stop keeps the position and Play resumes there: a pause. At the first
    // or the last step Play starts from the beginning: stopped.
    return state_.canPlay && !state_.atStart ? "Paused" : "Stopped";
}

QVariantMap MprisBridge::metadata() const
{
    QVariantMap m;
    if (state_.name.empty()) {
        m["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        return m;
    }
    m["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(QString("/org/vornsound/track/%1").arg(track_)));
    m["xesam:title"] = QString::fromLocal8Bit(state_.name.c_str());
    if (!state_.hostPath.empty())
        m["xesam:url"] = QUrl::fromLocalFile(QString::fromLocal8Bit(state_.hostPath.c_str())).toString(QUrl::FullyEncoded);
    if (state_.lengthMs >= 0)
        m["mpris:length"] = qlonglong(state_.lengthMs) * 1000;
    return m;
}

QVariantMap MprisBridge::properties(const QString& interface) const
{
    if (interface == kRoot)
        return {
            {"CanQuit", false},
            {"CanRaise", false},
            {"HasTrackList", false},
            {"Identity", identity_},
            {"DesktopEntry", desktopEntry_},
            {"SupportedUriSchemes", QStringList{"file"}},
            {"SupportedMimeTypes", QStringList{"audio/mpeg", "audio/x-wav", "audio/wav", "audio/vnd.wave"}},
        };
    if (interface == kPlayer)
        return {
            {"PlaybackStatus", playbackStatus()},
            {"Rate", 1.0},
            {"MinimumRate", 1.0},
            {"MaximumRate", 1.0},
            {"Volume", 1.0},
            {"Metadata", metadata()},
            {"Position", qlonglong(state_.positionMs) * 1000},
            {"CanGoNext", false},
            {"CanGoPrevious", false},
            {"CanPlay", state_.canPlay},
            {"CanPause", state_.canPlay},
            {"CanSeek", false},
            {"CanControl", true},
        };
    return {};
}

void MprisBridge::update(const backend::MediaState& state)
{
    // While a sound plays only the position changes, tick after tick: it
    // is kept for the widgets that ask, and nothing else is done.
    backend::MediaState moved = state_;
    moved.positionMs = state.positionMs;
    if (moved == state) {
        state_.positionMs = state.positionMs;
        return;
    }
    if (state.name != state_.name)
        track_++;
    state_ = state;
    if (playWhenStopped_ && !state_.playing) {
        playWhenStopped_ = false;
        command(kPlay);
    }
    // The position is never announced: widgets ask for it.
    QVariantMap now = properties(kPlayer);
    now.remove("Position");
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value())
            changed[it.key()] = it.value();
    announced_ = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, "PropertiesChanged");
    signal << QString(kPlayer) << changed << QStringList();
    bus_.send(signal);
}

void MprisBridge::command(uint16_t id, const std::string& path)
{
    backend::InputEvent ev;
    ev.type = backend::InputEvent::Command;
    ev.id = id;
    ev.path = path;
    sink_(std::move(ev));
}

bool MprisBridge::playerMethod(const QString& member, const QDBusMessage& message, const QDBusConnection& connection)
{
    // Play and Stop of the window; Stop keeps the position, so it is also Pause.
    if (member == "Play") {
        if (state_.canPlay && !state_.playing)
            command(kPlay);
    } else if (member == "Pause" || member == "Stop") {
        if (state_.playing)
            command(kStop);
    } else if (member == "PlayPause") {
        if (state_.playing)
            command(kStop);
        else if (state_.canPlay)
            command(kPlay);
    } else if (member == "OpenUri") {
        QUrl url(message.arguments().value(0).toString());
        if (!url.isLocalFile()) {
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs",
                                                     "only file: URIs can be opened"));
            return true;
        }
        command(kOpenPath, url.toLocalFile().toLocal8Bit().toStdString());
        // The open asks a sound that plays to stop; Play is taken only once
        // it has stopped.
        if (state_.playing)
            playWhenStopped_ = true;
        else
            command(kPlay);
    } else if (member != "Next" && member != "Previous" && member != "Seek" && member != "SetPosition") {
        return false;  // Seek and SetPosition: CanSeek is false, they change nothing
    }
    connection.send(message.createReply());
    return true;
}

bool MprisBridge::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString interface = message.interface(), member = message.member();
    const QVariantList args = message.arguments();
    if (interface == kProperties) {
        const QVariantMap props = properties(args.value(0).toString());
        if (member == "GetAll") {
            connection.send(message.createReply(QVariant::fromValue(props)));
        } else if (member == "Get") {
            const QString name = args.value(1).toString();
            if (!props.contains(name))
                connection.send(message.createErrorReply("org.freedesktop.DBus.Error.UnknownProperty",
                                                         "no property " + name));
            else
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(props.value(name)))));
        } else if (member == "Set") {
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.PropertyReadOnly",
                                                     "the properties are read-only"));
        } else {
            return false;
        }
        return true;
    }
    if (interface == kPlayer)
        return playerMethod(member, message, connection);
    if (interface == kRoot && (member == "Raise" || member == "Quit")) {
        connection.send(message.createReply());  // CanRaise and CanQuit are false
        return true;
    }
    return false;
}

QString MprisBridge::introspect(const QString&) const
{
    return R"(<interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/>
  <method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
</interface>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/>
  <method name="Previous"/>
  <method name="Pause"/>
  <method name="PlayPause"/>
  <method name="Stop"/>
  <method name="Play"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition"><arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/></method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="read"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="read"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
</interface>
)";
}

}  // namespace win16::qt
