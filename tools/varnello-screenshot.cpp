// Renders the main window, as the program starts it, to a PNG file: the client area drawn by the
// window itself, under a plain title bar that shows the caption (the status line).
//
//   varnello-screenshot OUT.png [program arguments...]
//
// It runs offscreen unless a platform is chosen, so it needs no display. The window's language is
// chosen as the program chooses it ("--lang en" among the arguments, or VARNELLO_LANG).
#include "window/form/Varnello15_u.h"
#include "window/qt/QtWidgetSet.h"
#include "window/qt/VarnelloApplication.h"
#include "window/qt/WindowFont.h"
#include "window/translations/Language.h"

#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: varnello-screenshot OUT.png [program arguments...]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    VarnelloApplication application(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    arguments.erase(arguments.begin() + 1); // the window sees the program's own command line
    const LanguageChoice language =
        ChooseLanguage(arguments, qEnvironmentVariable("VARNELLO_LANG").toStdString());
    if (!language.error.empty()) {
        std::fprintf(stderr, "%s\n", language.error.c_str());
        return 2;
    }
    SetLanguage(language.language);

    // A settings folder of its own: the picture starts from a fresh installation and leaves no
    // settings file behind. Ports come from the system and VARNELLO_PORTS, as for the program.
    const QTemporaryDir settings;
    TForm1 form(language.arguments, TForm1::StartUp::Run, {settings.path().toStdString(), {}, {}});
    QWidget* window = Q(form.Window);
    window->show();
    QCoreApplication::processEvents();
    const QPixmap client = window->grab();

    constexpr int titleHeight = 26;
    constexpr int border = 1;
    QPixmap shot(client.width() + 2 * border, client.height() + titleHeight + border);
    shot.fill(QColor(0x5a, 0x6a, 0x80));
    QPainter painter(&shot);
    painter.drawPixmap(border, titleHeight, client);
    painter.setPen(Qt::white);
    QFont font = WindowFont();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(8, 0, shot.width() - 40, titleHeight), Qt::AlignVCenter,
                     window->windowTitle());
    // The close box: the only one of the three caption buttons the window has.
    painter.drawText(QRect(shot.width() - 26, 0, 20, titleHeight), Qt::AlignCenter,
                     QStringLiteral("×"));
    painter.end();

    if (!shot.save(out, "PNG")) {
        std::fprintf(stderr, "varnello-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d, caption \"%s\"\n", argv[1], shot.width(), shot.height(),
                window->windowTitle().toUtf8().constData());
    return 0;
}
