// The program on the desktop's media keys and widgets: the MPRIS interface
// (org.mpris.MediaPlayer2 and its Player) on the session bus, through Qt
// D-Bus. The layer's core reads the main window's state from the outside
// (user/mediawatch.cpp) and hands it over as a MediaState; the methods come
// back as the program's declared commands for Play, Stop and opening a path
// posted to the main window, as another program would post them, as a move of its
// scroll bar (Seek), a close (Quit) and a raise of its window. The volume is
// that of the process's own stream on the sound server (streamvolume.h).
// The program itself knows nothing of D-Bus.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "backend/backend.h"
#include "backend/qt/streamvolume.h"

namespace win16::qt {

class MprisBridge : public QDBusVirtualObject {
public:
    using Sink = std::function<void(backend::InputEvent)>;
    using Raise = std::function<void(uint16_t hwnd)>;
    // The bridge of the program, exported on the session bus as
    // org.mpris.MediaPlayer2.<busName>; null when there is no session bus.
    static std::unique_ptr<MprisBridge> start(const backend::MediaPlayer& player, Sink sink, Raise raise);
    ~MprisBridge() override;

    QString busName() const { return busName_; }
    // The main window's state now; PropertiesChanged for what changed.
    void update(const backend::MediaState& state);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

private:
    MprisBridge(QDBusConnection bus, const backend::MediaPlayer& player, Sink sink, Raise raise);
    QVariantMap properties(const QString& interface) const;
    QVariantMap metadata() const;
    QString playbackStatus() const;
    bool canSeek() const;
    QString trackId() const;
    void command(backend::MediaCommand what, const std::string& path = {},
                 backend::MediaCommand then = backend::MediaCommand::None);
    void seekTo(int64_t positionMs);
    void announce();
    bool playerMethod(const QString& member, const QDBusMessage& message, const QDBusConnection& connection);
    bool openUri(const QDBusMessage& message, const QDBusConnection& connection);
    bool setProperty(const QDBusMessage& message, const QDBusConnection& connection);

    QDBusConnection bus_;
    QString busName_;
    QString identity_, desktopEntry_;
    bool opens_, pauses_;
    QString trackPrefix_;  // the track ids' path: /org/<busName>
    Sink sink_;
    Raise raise_;
    std::unique_ptr<StreamVolume> volume_;  // null: no sound server, read-only 1.0
    backend::MediaState state_;
    QVariantMap announced_;    // the Player properties last announced
    unsigned track_ = 0;       // counts the files opened, for the track id
    bool playWhenStopped_ = false;  // an opened file plays once the stop of the one before is done
    int64_t seekWhenStopped_ = -1;  // a seek while playing: the time to move to once stopped
};

}  // namespace win16::qt
