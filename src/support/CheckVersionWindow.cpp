/*
 * Builds the "Update Check" window and drives one version check through the socket. The
 * constructor places every control in design coordinates on a VxLockedLayout and starts the Open
 * buttons disabled. CheckVersion shows the busy bar and asks the socket; Finished then copies the
 * socket's results into the fields, enables an Open button only for a web address, and shows the
 * window only when a newer version is offered.
 */
#include "CheckVersionWindow.h"

#include "MacPADVersionCheckSocket.h"

#include "core/VxAppServices.h"
#include "core/UiHooks.h"
#include "core/VxTools.h"
#include "server/VxMaker.h"
#include "windows/VxControlFactory.h"
#include "windows/VxLockedLayout.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

namespace {

// The size the rectangles below are given in; the window opens at this size.
const QSize DesignSize(597, 230);

// Only web addresses leave the window for the browser: an offer could name
// any other scheme, and the browser would hand it to whatever handles it.
bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void openWebAddress(const QString &text)
{
    // Checked again on each click, so the buttons' enabled state is not the only guard.
    if (isWebAddress(text))
        UiHooks::instance().openUrl(QUrl(text, QUrl::StrictMode));
}

} // namespace

CheckVersionWindow::CheckVersionWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    using F = VxControlFactory;
    setObjectName(QStringLiteral("CheckVersionWindow"));
    setWindowTitle(QStringLiteral("Update Check"));
    resize(DesignSize);
    setMinimumSize(450, 230);
    setMaximumSize(32000, 32000);
    F::SetDesignFont(this, 12);
    auto *layout = new VxLockedLayout(DesignSize, this);
    const Qt::Edges leftTop = Qt::LeftEdge | Qt::TopEdge;
    const Qt::Edges all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
    const Qt::Edges topRight = Qt::TopEdge | Qt::RightEdge;
    const Qt::Edges leftBottom = Qt::LeftEdge | Qt::BottomEdge;
    const Qt::Edges bottomStretch = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
    const Qt::Edges rightBottom = Qt::RightEdge | Qt::BottomEdge;
    const Qt::Edges topStretch = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
    auto place = [layout](QWidget *w, const QRect &r, Qt::Edges edges) {
        layout->addWidget(w, r, edges);
        return w;
    };
    // Each read-only line starts with one space as text and is placed at its design rectangle.
    auto readOnlyLine = [&](QLineEdit *&field, const char *name, const QRect &r, Qt::Edges edges) {
        field = F::EditField(this, name, QStringLiteral(" "), r);
        field->setReadOnly(true);
        place(field, r, edges);
    };
    // Bevel buttons stay disabled until a result enables them, and do not take Return away from
    // Check.
    auto bevelButton = [&](QPushButton *&button, const char *name, const QString &caption, const QRect &r) {
        button = F::PushButton(this, name, caption, r);
        button->setAutoDefault(false);
        button->setEnabled(false);
        place(button, r, rightBottom);
    };

    // The socket is a child of the window; its single Finished signal ends every check.
    versionSocket = new MacPADVersionCheckSocket(this);
    versionSocket->setObjectName(QStringLiteral("versionSocket"));
    connect(versionSocket, &MacPADVersionCheckSocket::Finished, this, &CheckVersionWindow::versionSocket_Finished);

    StaticText1 = F::StaticText(this, "StaticText1", QStringLiteral("Avail. Version"), {37, 60, 89, 20}, Qt::AlignRight);
    place(StaticText1, StaticText1->geometry(), leftTop);
    StaticText2 = F::StaticText(this, "StaticText2", QStringLiteral("Details"), {15, 92, 111, 20}, Qt::AlignRight);
    place(StaticText2, StaticText2->geometry(), leftTop);

    ReleaseNotesField = new QPlainTextEdit(this);
    ReleaseNotesField->setObjectName(QStringLiteral("ReleaseNotesField"));
    ReleaseNotesField->setReadOnly(true);
    // Both scroll bars are off: the release notes show only what fits.
    ReleaseNotesField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ReleaseNotesField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(ReleaseNotesField, {138, 92, 434, 53}, all);

    CheckVersionButton = F::PushButton(this, "CheckVersionButton", QStringLiteral("Check"), {503, 14, 69, 20});
    // The default button; keyPressEvent also sends Return and Enter to it.
    CheckVersionButton->setDefault(true);
    CheckVersionButton->setToolTip(QStringLiteral("Check for updates.") + VxTools::EndOfLine + VxTools::EndOfLine
                                   + QStringLiteral("This operation requires an active internet connection."));
    place(CheckVersionButton, CheckVersionButton->geometry(), topRight);
    connect(CheckVersionButton, &QPushButton::clicked, this, &CheckVersionWindow::CheckVersionButton_Action);

    // A busy bar without an end stands in for the turning arrows.
    ProgressIndicator = new QProgressBar(this);
    ProgressIndicator->setObjectName(QStringLiteral("ProgressIndicator"));
    // A range of 0 to 0 makes Qt draw a busy bar with no end.
    ProgressIndicator->setRange(0, 0);
    ProgressIndicator->setTextVisible(false);
    // Hidden until CheckVersion starts a check, and hidden again when it finishes.
    ProgressIndicator->setVisible(false);
    place(ProgressIndicator, {15, 60, 16, 16}, leftTop);

    StaticText3 = F::StaticText(this, "StaticText3", QStringLiteral("Info Page"), {15, 157, 111, 20}, Qt::AlignRight);
    place(StaticText3, StaticText3->geometry(), leftBottom);
    readOnlyLine(productURLText, "productURLText", {138, 157, 343, 20}, bottomStretch);
    StaticText4 = F::StaticText(this, "StaticText4", QStringLiteral("Download"), {15, 189, 111, 20}, Qt::AlignRight);
    place(StaticText4, StaticText4->geometry(), leftBottom);
    readOnlyLine(downloadURLText, "downloadURLText", {138, 189, 343, 20}, bottomStretch);
    bevelButton(OpenDownloadButton, "OpenDownloadButton", QStringLiteral("Download"), {493, 189, 79, 21});
    connect(OpenDownloadButton, &QPushButton::clicked, this, &CheckVersionWindow::OpenDownloadButton_Action);
    bevelButton(OpenInfoPageButton, "OpenInfoPageButton", QStringLiteral("Open"), {493, 157, 79, 22});
    connect(OpenInfoPageButton, &QPushButton::clicked, this, &CheckVersionWindow::OpenInfoPageButton_Action);

    Separator1 = F::Separator(this, "Separator1", {14, 44, 569, 4});
    place(Separator1, Separator1->geometry(), topStretch);
    readOnlyLine(VersionText, "VersionText", {138, 60, 433, 20}, topStretch);

    // The design's font is narrower than most on Linux: the label and the
    // version beside it take the room their texts need.
    StaticText5 = F::StaticText(this, "StaticText5", QStringLiteral("Installed version:"), {20, 14, 100, 20});
    // The label keeps at least its design width; with a text needing 112 pixels the width is 112,
    // and the version then starts at 138 (20 + 112 + 6) instead of 126.
    const int labelWidth = qMax(100, StaticText5->sizeHint().width());
    place(StaticText5, {20, 14, labelWidth, 20}, leftTop);
    VersionField = F::StaticText(this, "VersionField", QStringLiteral("-"), {126, 14, 34, 20});
    F::SetDesignFont(VersionField, 12, true);
    // The text is set before its width is measured two lines below.
    VersionField_Open();
    const int versionLeft = qMax(126, 20 + labelWidth + 6);
    place(VersionField, {versionLeft, 14, qMax(34, VersionField->sizeHint().width()), 20}, leftTop);
    MessageField = F::StaticText(this, "MessageField", QStringLiteral(" "), {150, 14, 341, 20}, Qt::AlignRight);
    F::SetDesignFont(MessageField, 12, true);
    place(MessageField, MessageField->geometry(), topStretch);
}

// Built from the maker's web server address and a fixed path.
QString CheckVersionWindow::VersionFileURL() { return VxMaker::WebServerURL(QStringLiteral("/downloads/Tessary.plist")); }

void CheckVersionWindow::keyPressEvent(QKeyEvent *event)
{
    // Return presses the default button, as in a dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits clicked, which runs CheckVersionButton_Action and so starts a check.
        CheckVersionButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CheckVersionWindow::VersionField_Open()
{
    // The installed version as "major.minor.bug", which CheckVersion later sends as the current
    // version.
    VersionField->setText(QStringLiteral("%1.%2.%3").arg(VxAppServices::MajorVersion)
                              .arg(VxAppServices::MinorVersion)
                              .arg(VxAppServices::BugVersion));
}

void CheckVersionWindow::CheckVersion()
{
    ProgressIndicator->setVisible(true);
    // The shown text is what is compared, so the field and the check cannot disagree.
    versionSocket->CheckVersion(VersionFileURL(), VersionField->text());
}

void CheckVersionWindow::CheckVersionButton_Action() { CheckVersion(); }

void CheckVersionWindow::versionSocket_Finished(int code)
{
    ProgressIndicator->setVisible(false);
    // Filled after every outcome, errors included; the socket cleared its results when the check
    // began, so a failed check leaves these fields empty.
    ReleaseNotesField->setPlainText(versionSocket->ReleaseNotes());
    VersionText->setText(versionSocket->NewVersion());
    productURLText->setText(versionSocket->ProductPageURL());
    // Only the first download address is shown; with none, the text is empty.
    downloadURLText->setText(versionSocket->DownloadURL(0));
    // The addresses stay in their fields for the owner to read; only web
    // addresses can be opened from them.
    OpenDownloadButton->setEnabled(isWebAddress(downloadURLText->text()));
    OpenInfoPageButton->setEnabled(isWebAddress(productURLText->text()));
    // The socket's message is set for every outcome, a success included.
    MessageField->setText(versionSocket->ErrorMessage());
    // Hidden after a start-up check, the window comes up only for an offer;
    // a window the owner opened shows every result anyway.
    if (code == MacPADVersionCheckSocket::NewVersionFound) {
        show();
        raise();
    }
}

void CheckVersionWindow::OpenDownloadButton_Action() { openWebAddress(downloadURLText->text()); }

void CheckVersionWindow::OpenInfoPageButton_Action() { openWebAddress(productURLText->text()); }
