// Renders the main window, as the program starts it, to a PNG file: the client area drawn by the
// window itself, under a plain title bar that shows the caption (the status line).
//
//   varnello-screenshot OUT.png [program arguments...]
//
// It runs offscreen unless a platform is chosen, so it needs no display. The window's language is
// chosen as the program chooses it ("--lang en" among the arguments, or VARNELLO_LANG).
#include "window/dialogs/WindowFont.h"
#include "window/form/Language.h"
#include "window/form/Varnello15_u.h"
#include "window/form/VarnelloApplication.h"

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
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeAt(1); // the window sees the program's own command line
    const LanguageChoice language =
        ChooseLanguage(arguments, qEnvironmentVariable("VARNELLO_LANG"));
    if (!language.error.isEmpty() || !InstallLanguage(language.language)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(language.error.isEmpty() ? QStringLiteral("varnello-screenshot: no "
                                                                          "English texts")
                                                         : language.error));
        return 2;
    }

    // A settings folder of its own: the picture starts from a fresh installation and leaves no
    // settings file behind. Ports come from the system and VARNELLO_PORTS, as for the program.
    const QTemporaryDir settings;
    TForm1 form(language.arguments, TForm1::StartUp::Run, {settings.path(), {}, {}});
    form.show();
    QCoreApplication::processEvents();
    const QPixmap client = form.grab();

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
                     form.windowTitle());
    // The close box: the only one of the three caption buttons the window has.
    painter.drawText(QRect(shot.width() - 26, 0, 20, titleHeight), Qt::AlignCenter,
                     QStringLiteral("×"));
    painter.end();

    if (!shot.save(out, "PNG")) {
        std::fprintf(stderr, "varnello-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %dx%d, caption \"%s\"\n", argv[1], shot.width(), shot.height(),
                form.windowTitle().toUtf8().constData());
    return 0;
}
