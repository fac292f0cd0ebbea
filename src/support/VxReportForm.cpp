/*
 * Builds the report form that both forms share from a Design, collects its texts and the program's
 * version into form data, and posts that data to the web server. Each control is added to a
 * VxLockedLayout with its rect in DesignSize coordinates and with the set of edges it is given. A
 * send turns the Send and Close buttons off and shows the busy bar until the post returns. While
 * the Close button is off, closing the window, Return and Escape have no effect. FormData is the
 * only path from the fields to the request.
 */
#include "VxReportForm.h"

#include "core/VxAppServices.h"
#include "core/VxTools.h"
#include "core/UiHooks.h"
#include "server/VxMaker.h"
#include "windows/VxControlFactory.h"
#include "windows/VxLockedLayout.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {
// The size that all rects below are measured in. The layout receives it too.
const QSize DesignSize(547, 377);
// Across goes with controls that span the width of the window, and BottomRight with the buttons at
// the bottom.
const Qt::Edges Across = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
const Qt::Edges BottomRight = Qt::RightEdge | Qt::BottomEdge;
// The label column and the field column of a row at the given top.
QRect labelAt(int top) { return {20, top, 100, 20}; }
// The field starts 8 px after the label column (20 + 100 + 8 = 128) and ends at 527 (128 + 399).
// This is the same right edge as the separators and the message field (20 + 507).
QRect fieldAt(int top) { return {128, top, 399, 22}; }
} // namespace

// The row lambda writes the new label and field into the pointers passed by reference. The Design
// chooses the title, the hint, the Feedback-Type value, and whether the error rows and the lower
// message field are built.
VxReportForm::VxReportForm(const Design &design, QWidget *parent)
    : QWidget(parent, Qt::Dialog), myFeedbackType(design.feedbackType)
{
    using F = VxControlFactory;
    setWindowTitle(design.title);
    resize(DesignSize);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    F::SetDesignFont(this, 12);
    auto *layout = new VxLockedLayout(DesignSize, this);
    const auto add = [layout](QWidget *control, const QRect &place, Qt::Edges locked) {
        layout->addWidget(control, place, locked);
    };
    const auto row = [&](const char *labelName, const QString &label, const char *fieldName, int top, QLabel *&l,
                         QLineEdit *&f) {
        l = F::StaticText(this, labelName, label, labelAt(top));
        add(l, labelAt(top), Qt::LeftEdge | Qt::TopEdge);
        f = F::EditField(this, fieldName, QString(), fieldAt(top));
        add(f, fieldAt(top), Across);
    };

    // The rows sit 30 px apart, at 14, 44 and 74, and Separator1 follows at 106.
    row("StaticText1", QStringLiteral("Name"), "NameField", 14, StaticText1, NameField);
    row("StaticText2", QStringLiteral("Email adress"), "EmailField", 44, StaticText2, EmailField);
    row("StaticText3", QStringLiteral("Company"), "CompanyField", 74, StaticText3, CompanyField);
    Separator1 = F::Separator(this, "Separator1", {20, 106, 507, 4});
    add(Separator1, Separator1->geometry(), Across);

    MessageField = new QPlainTextEdit(this);
    MessageField->setObjectName(QStringLiteral("MessageField"));
    MessageField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both rects end at 325: 192 + 133 with the error rows, 118 + 207 without them. With the error
    // rows, the field starts below the second separator, which ends at 184.
    const QRect message = design.errorRows ? QRect(20, 192, 507, 133) : QRect(20, 118, 507, 207);
    add(MessageField, message, Across | Qt::BottomEdge);

    PushButton1 = F::PushButton(this, "PushButton1", QStringLiteral("Send"), {447, 337, 80, 20});
    PushButton1->setDefault(true);
    add(PushButton1, PushButton1->geometry(), BottomRight);
    ChasingArrows1 = new QProgressBar(this);
    ChasingArrows1->setObjectName(QStringLiteral("ChasingArrows1"));
    ChasingArrows1->setRange(0, 0); // busy, no measure
    ChasingArrows1->setTextVisible(false);
    ChasingArrows1->setVisible(false);
    // The busy bar sits in the top-left margin and stays hidden until a send.
    add(ChasingArrows1, {2, 16, 16, 16}, Qt::LeftEdge | Qt::TopEdge);
    aCloseButton = F::PushButton(this, "aCloseButton", QStringLiteral("Close"), {347, 337, 80, 20});
    add(aCloseButton, aCloseButton->geometry(), BottomRight);

    if (design.errorRows) {
        QLabel *label = nullptr;
        // The same label variable is passed both times because the error labels are not kept.
        row("StaticText4", QStringLiteral("Error Message"), "ErrorMessage", 118, label, myErrorMessage);
        row("StaticText5", QStringLiteral("Error Code"), "ErrorCode", 148, label, myErrorCode);
        QFrame *separator = F::Separator(this, "Separator2", {20, 180, 507, 4});
        add(separator, separator->geometry(), Across);
        // The error rows are read-only and frameless, so they read as display text rather than
        // input.
        for (QLineEdit *field : {myErrorMessage, myErrorCode}) {
            field->setReadOnly(true);
            field->setFrame(false);
        }
    }
    QLabel *hint = F::StaticText(this, design.hintName, design.hint, {20, 337, 307, 20});
    QFont italic = hint->font();
    italic.setItalic(true);
    hint->setFont(italic);
    add(hint, hint->geometry(), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    connect(PushButton1, &QPushButton::clicked, this, &VxReportForm::PushButton1_Action);
    connect(aCloseButton, &QPushButton::clicked, this, &VxReportForm::aCloseButton_Action);
}

QString VxReportForm::ReportURL() { return VxMaker::WebServerURL(QStringLiteral("/emu.php")); }

QString VxReportForm::AppVersion()
{
    return QString::number(VxAppServices::MajorVersion) + QLatin1Char('.') + QString::number(VxAppServices::MinorVersion)
           + QString::number(VxAppServices::StageCode);
}

// The bug fields are added only when myErrorCode exists, which is true only for forms built with
// error rows. The message always comes last. The date is the moment Send was clicked, formatted in
// 24-hour time.
HTTPSocket::FormData VxReportForm::FormData(const QDateTime &clicked) const
{
    HTTPSocket::FormData form = {
        {QStringLiteral("Feedback-Type"), myFeedbackType},
        {QStringLiteral("App-Name"), VxTools::ApplicationName()},
        {QStringLiteral("App-Version"), AppVersion()},
        {QStringLiteral("App-Long Version"), VxAppServices::LongVersion()},
        {QStringLiteral("App-Short Version"), VxAppServices::ShortVersion()},
        {QStringLiteral("Client-Email"), EmailField->text()},
        {QStringLiteral("Client-Name"), NameField->text()},
        {QStringLiteral("Client-Company"), CompanyField->text()},
        {QStringLiteral("Client-Date"), clicked.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("Client-System"), QStringLiteral("Corvello 2.0")},
    };
    if (myErrorCode) {
        form.append({QStringLiteral("Bug-Code"), myErrorCode->text()});
        form.append({QStringLiteral("Bug-Message"), myErrorMessage->text()});
    }
    form.append({QStringLiteral("Client-Message"), MessageField->toPlainText()});
    return form;
}

// The form data is taken first, then both buttons are turned off, and they are turned back on only
// after Post returns. Event_CancelClose and keyPressEvent rely on that Close button state.
void VxReportForm::PushButton1_Action()
{
    HTTPSocket socket;
    socket.SetYield(true); // the windows and the web server go on meanwhile
    socket.SetMaxBodyBytes(MaxAnswerBytes);
    const HTTPSocket::FormData form = FormData(QDateTime::currentDateTime());
    PushButton1->setEnabled(false);
    aCloseButton->setEnabled(false);
    ChasingArrows1->setVisible(true);

    socket.SetFormData(form);
    // Post waits while other windows keep running. The form can be deleted during the wait, so
    // after it returns nothing is touched unless self still points to it.
    QPointer<VxReportForm> self(this);
    socket.Post(QUrl(ReportURL()), TimeoutSeconds);
    if (!self)
        return;

    ChasingArrows1->setVisible(false);
    aCloseButton->setEnabled(true);
    PushButton1->setEnabled(true);
    // Only an answer that took the message counts: an error page from the
    // server is a message not sent.
    const int status = socket.HTTPStatusCode();
    // A transport error or any status outside 200–299 counts as not sent. For example, a 404 or
    // 500 page is a failure.
    const bool sent = socket.ErrorCode() == 0 && status >= 200 && status < 300;
    const QString eol = VxTools::EndOfLine;
    VxTools::VxMsgBox(sent ? QStringLiteral("Thanks for your feedback!") + eol + eol
                                 + QStringLiteral("Your message will shortly be processed. We listen and we act!")
                           : QStringLiteral("Message not sent.") + eol + eol
                                 + QStringLiteral("You might wish to enable your internet connection."));
}

// close() goes through closeEvent, so it is refused during a send.
void VxReportForm::aCloseButton_Action() { close(); }

bool VxReportForm::Event_CancelClose()
{
    // The disabled Close button is the record of a running send.
    if (aCloseButton->isEnabled())
        return false;
    // A refused close beeps so the owner notices that nothing happened.
    UiHooks::instance().beep();
    return true;
}

void VxReportForm::closeEvent(QCloseEvent *event)
{
    if (Event_CancelClose()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void VxReportForm::keyPressEvent(QKeyEvent *event)
{
    // Return sends and Escape closes, as the default and cancel buttons do.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && PushButton1->isEnabled()) {
        PushButton1->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && aCloseButton->isEnabled()) {
        aCloseButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
