// The yardstick for the player's own window: a minimal Qt Widgets window
// whose scroll bar and label change every 30 ms, as a player's position
// and time read-out do. With --idle the timer ticks and nothing changes.
//
//   minimal_qt [--idle] SECONDS
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool idle = args.removeAll("--idle") > 0;
    int seconds = args.isEmpty() ? 60 : args[0].toInt();

    QWidget w;
    auto* row = new QHBoxLayout(&w);
    auto* bar = new QScrollBar(Qt::Horizontal);
    bar->setRange(0, 9999);
    auto* label = new QLabel("0:00.00");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(bar, 1);
    row->addWidget(label);
    w.setWindowTitle("minimal");
    w.resize(322, 36);
    w.show();

    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 ms = clock.elapsed();
        if (ms >= seconds * 1000LL)
            app.quit();
        if (idle)
            return;
        bar->setValue(int(ms * 10000 / (seconds * 1000LL + 1)));
        label->setText(QString::asprintf("%d:%02d.%02d", int(ms / 60000), int(ms / 1000 % 60), int(ms / 10 % 100)));
    });
    tick.start(30);
    return app.exec();
}
