#include "backend/qt/mpris.h"

#include "backend/qt/sessionbus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace win16::qt {

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// What the methods ask of the program.
constexpr auto kPlay = backend::MediaCommand::Play, kStop = backend::MediaCommand::Stop,
               kOpenPath = backend::MediaCommand::OpenPath;

// A host path as a file: URI; every byte but the unreserved characters of
// RFC 3986 and the "/" between the names is percent-encoded, so that a name
// that is no UTF-8 keeps its bytes.
QString fileUri(const std::string& hostPath)
{
    return "file://" + QString::fromLatin1(QByteArray::fromStdString(hostPath).toPercentEncoding("/"));
}

}  // namespace

std::unique_ptr<MprisBridge> MprisBridge::start(const backend::MediaPlayer& player, Sink sink, Raise raise)
{
    if (player.busName.empty() || !sessionBusThere())
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    std::unique_ptr<MprisBridge> b(new MprisBridge(bus, player, std::move(sink), std::move(raise)));
    if (!bus.registerVirtualObject(kPath, b.get(), QDBusConnection::SingleNode))
        return nullptr;
    // A second player on the same bus takes the name with its process id.
    QString name = QString("org.mpris.MediaPlayer2.") + QString::fromStdString(player.busName);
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

MprisBridge::MprisBridge(QDBusConnection bus, const backend::MediaPlayer& player, Sink sink, Raise raise)
    : bus_(std::move(bus)),
      identity_(QString::fromStdString(player.identity)),
      desktopEntry_(QString::fromStdString(player.desktopEntry)),
      opens_(player.opens),
      pauses_(player.pauses),
      trackPrefix_("/org/" + QString::fromStdString(player.busName)),
      sink_(std::move(sink)),
      raise_(std::move(raise))
{
    volume_ = StreamVolume::connect([this] { announce(); });
    announced_ = properties(kPlayer);
}

MprisBridge::~MprisBridge()
{
    // At the process's exit Qt may have closed the connection already; the
    // bus then drops the name itself.
    if (!bus_.isConnected())
        return;
    if (!busName_.isEmpty())
        bus_.unregisterService(busName_);
    bus_.unregisterObject(kPath);
}

QString MprisBridge::playbackStatus() const
{
    if (state_.playing)
        return "Playing";
    // Stop keeps the position and Play resumes there: a pause. At the first
    // or the last step Play starts from the beginning: stopped. A program
    // without a position (a recorder) only ever stops.
    return pauses_ && state_.canPlay && !state_.atStart ? "Paused" : "Stopped";
}

QString MprisBridge::trackId() const
{
    return state_.name.empty() ? QString("/org/mpris/MediaPlayer2/TrackList/NoTrack")
                               : QString("%1/track/%2").arg(trackPrefix_).arg(track_);
}

QVariantMap MprisBridge::metadata() const
{
    QVariantMap m;
    m["mpris:trackid"] = QVariant::fromValue(QDBusObjectPath(trackId()));
    if (state_.name.empty())
        return m;
    // The title from the tags or the host name; the DOS name only while the
    // host file is not known.
    m["xesam:title"] = QString::fromStdString(state_.title.empty() ? state_.name : state_.title);
    if (!state_.artist.empty())
        m["xesam:artist"] = QStringList{QString::fromStdString(state_.artist)};
    if (!state_.album.empty())
        m["xesam:album"] = QString::fromStdString(state_.album);
    if (state_.trackNumber > 0)
        m["xesam:trackNumber"] = state_.trackNumber;
    if (!state_.artPath.empty())
        m["mpris:artUrl"] = fileUri(state_.artPath);
    if (!state_.hostPath.empty())
        m["xesam:url"] = fileUri(state_.hostPath);
    if (state_.lengthMs >= 0)
        m["mpris:length"] = qlonglong(state_.lengthMs) * 1000;
    return m;
}

// A seek while playing stops, moves and plays again; where a Stop ends the
// run it cannot.
bool MprisBridge::canSeek() const
{
    return pauses_ && state_.canPlay && state_.lengthMs > 0 && !(state_.playing && state_.stopCloses);
}

QVariantMap MprisBridge::properties(const QString& interface) const
{
    if (interface == kRoot)
        return {
            {"CanQuit", true},
            {"CanRaise", true},
            {"HasTrackList", false},
            {"Identity", identity_},
            {"DesktopEntry", desktopEntry_},
            {"SupportedUriSchemes", opens_ ? QStringList{"file"} : QStringList{}},
            {"SupportedMimeTypes", opens_ ? QStringList{"audio/mpeg", "audio/x-wav", "audio/wav", "audio/vnd.wave"}
                                          : QStringList{}},
        };
    if (interface == kPlayer)
        return {
            {"PlaybackStatus", playbackStatus()},
            {"Rate", 1.0},
            {"MinimumRate", 1.0},
            {"MaximumRate", 1.0},
            {"Volume", volume_ ? volume_->volume() : 1.0},
            {"Metadata", metadata()},
            {"Position", qlonglong(state_.positionMs) * 1000},
            {"CanGoNext", false},
            {"CanGoPrevious", false},
            {"CanPlay", state_.canPlay},
            {"CanPause", pauses_ && state_.canPlay},
            {"CanSeek", canSeek()},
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
    const bool seeked = state.seeks != state_.seeks;
    state_ = state;
    if (!state_.playing && seekWhenStopped_ >= 0) {
        seekTo(seekWhenStopped_);
        seekWhenStopped_ = -1;
    }
    if (playWhenStopped_ && !state_.playing) {
        playWhenStopped_ = false;
        command(kPlay);
    }
    if (seeked) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kPlayer, "Seeked");
        signal << qlonglong(state_.positionMs) * 1000;
        bus_.send(signal);
    }
    announce();
}

void MprisBridge::announce()
{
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

void MprisBridge::seekTo(int64_t positionMs)
{
    backend::InputEvent ev;
    ev.type = backend::InputEvent::Seek;
    ev.positionMs = positionMs;
    sink_(std::move(ev));
}

void MprisBridge::command(backend::MediaCommand what, const std::string& path, backend::MediaCommand then)
{
    backend::InputEvent ev;
    ev.type = backend::InputEvent::Command;
    ev.media = what;
    ev.thenMedia = then;
    ev.path = path;
    sink_(std::move(ev));
}

bool MprisBridge::openUri(const QDBusMessage& message, const QDBusConnection& connection)
{
    auto refuse = [&](const char* error, const QString& text) {
        connection.send(message.createErrorReply(error, text));
        return true;
    };
    if (!opens_)
        return refuse("org.freedesktop.DBus.Error.NotSupported", identity_ + " opens no files");
    const QUrl url(message.arguments().value(0).toString());
    if (!url.isValid() || url.scheme() != "file" || (!url.host().isEmpty() && url.host() != "localhost"))
        return refuse("org.freedesktop.DBus.Error.InvalidArgs", "only file: URIs on this machine can be opened");
    // The path's bytes as the URI encodes them; a NUL would cut it short.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0'))
        return refuse("org.freedesktop.DBus.Error.InvalidArgs", "the URI names no file path");
    if (state_.modal)
        return refuse("org.freedesktop.DBus.Error.Failed", "the player waits for the answer to a message");
    // The open asks a sound that plays to stop; Play is taken only once
    // it has stopped.
    seekWhenStopped_ = -1;
    playWhenStopped_ = state_.playing;
    command(kOpenPath, path.toStdString(), state_.playing ? backend::MediaCommand::None : kPlay);
    connection.send(message.createReply());
    return true;
}

bool MprisBridge::playerMethod(const QString& member, const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList args = message.arguments();
    // Play and Stop of the window; Stop keeps the position, so it is also Pause.
    if (member == "OpenUri")
        return openUri(message, connection);
    if (member == "Play") {
        if (state_.canPlay && !state_.playing)
            command(kPlay);
    } else if (member == "Pause" || member == "Stop") {
        // Without a position to keep there is no pause: Pause does nothing.
        if (state_.playing && (pauses_ || member == "Stop"))
            command(kStop);
    } else if (member == "PlayPause") {
        if (state_.playing) {
            if (pauses_)
                command(kStop);
        } else if (state_.canPlay)
            command(kPlay);
    } else if ((member == "Seek" || member == "SetPosition") && canSeek()) {
        // The position from the one a pending move goes to, if any.
        const int64_t from = seekWhenStopped_ >= 0 ? seekWhenStopped_ : state_.positionMs;
        int64_t to = -1;
        if (member == "Seek")
            to = std::clamp<int64_t>(from + args.value(0).toLongLong() / 1000, 0, state_.lengthMs);
        else if (args.value(0).value<QDBusObjectPath>().path() == trackId() && args.value(1).toLongLong() >= 0 &&
                 args.value(1).toLongLong() / 1000 <= state_.lengthMs)
            to = args.value(1).toLongLong() / 1000;  // a position past the end, or of another track: nothing
        if (to >= 0) {
            if (!state_.playing) {
                seekTo(to);
            } else {
                // Stop, the move once stopped, Play again: the sound goes
                // on from the new place.
                if (seekWhenStopped_ < 0 && !playWhenStopped_)
                    command(kStop);
                seekWhenStopped_ = to;
                // Past the end there is no next track: the play stops there.
                playWhenStopped_ = to < state_.lengthMs;
            }
        }
    } else if (member != "Next" && member != "Previous" && member != "Seek" && member != "SetPosition") {
        return false;
    }
    connection.send(message.createReply());
    return true;
}

bool MprisBridge::setProperty(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QVariantList args = message.arguments();
    const QString name = args.value(1).toString();
    if (args.value(0).toString() == kPlayer && name == "Volume" && volume_ && volume_->writable()) {
        const QVariant v = args.value(2).value<QDBusVariant>().variant();
        bool ok = false;
        const double volume = v.toDouble(&ok);
        if (!ok || v.metaType().id() != QMetaType::Double || !std::isfinite(volume))
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "Volume is a double"));
        else {
            volume_->setVolume(std::max(0.0, volume));
            connection.send(message.createReply());
        }
        return true;
    }
    connection.send(message.createErrorReply("org.freedesktop.DBus.Error.PropertyReadOnly",
                                             name + " is read-only"));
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
            return setProperty(message, connection);
        } else {
            return false;
        }
        return true;
    }
    if (interface == kPlayer)
        return playerMethod(member, message, connection);
    if (interface == kRoot && member == "Raise") {
        if (state_.hwnd)
            raise_(state_.hwnd);
        connection.send(message.createReply());
        return true;
    }
    if (interface == kRoot && member == "Quit") {
        // As File > Exit and the title bar's close: the window's own close,
        // which a box that waits for its answer holds back.
        if (state_.modal) {
            connection.send(message.createErrorReply("org.freedesktop.DBus.Error.Failed",
                                                     "the player waits for the answer to a message"));
            return true;
        }
        if (state_.hwnd) {
            backend::InputEvent ev;
            ev.type = backend::InputEvent::Close;
            ev.hwnd = state_.hwnd;
            sink_(std::move(ev));
        }
        connection.send(message.createReply());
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
  <property name="Volume" type="d" access="readwrite"/>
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
