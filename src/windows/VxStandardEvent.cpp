#include "VxStandardEvent.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// Ctrl is the command key on Linux (Qt reports the Mac command key as Ctrl too).
constexpr Qt::KeyboardModifier CommandKey = Qt::ControlModifier;

// One view of the three edit-field classes: positions and lengths count
// characters, as the commands define them.
class Field
{
public:
    explicit Field(QWidget *w)
        : widget(w), line(qobject_cast<QLineEdit *>(w)), plain(qobject_cast<QPlainTextEdit *>(w)),
          rich(qobject_cast<QTextEdit *>(w))
    {
    }

    int length() const
    {
        if (line)
            return line->text().size();
        return int(document()->characterCount()) - 1;
    }
    int selStart() const
    {
        if (line)
            return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        return cursor().selectionStart();
    }
    void setSelection(int start, int length)
    {
        if (line) {
            if (length == 0)
                line->setCursorPosition(start);
            else
                line->setSelection(start, length);
            return;
        }
        QTextCursor c = cursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        setCursor(c);
    }
    QString selText() const
    {
        if (line)
            return line->selectedText();
        // QTextCursor marks line ends as paragraph separators.
        return cursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    void replaceSelection(const QString &text)
    {
        if (line) {
            line->insert(text);
            return;
        }
        QTextCursor c = cursor();
        c.insertText(text);
        setCursor(c);
    }
    // All three classes call the property by the same name.
    bool readOnly() const { return widget->property("readOnly").toBool(); }

private:
    QTextDocument *document() const { return plain ? plain->document() : rich->document(); }
    QTextCursor cursor() const { return plain ? plain->textCursor() : rich->textCursor(); }
    void setCursor(const QTextCursor &c)
    {
        if (plain)
            plain->setTextCursor(c);
        else
            rich->setTextCursor(c);
    }

    QWidget *widget;
    QLineEdit *line;
    QPlainTextEdit *plain;
    QTextEdit *rich;
};

bool isWindowTarget(const QObject *object)
{
    const auto *w = qobject_cast<const QWidget *>(object);
    return w && w->isWindow();
}

// The key commands act only in the front window.
bool inFrontWindow(const QWidget *widget)
{
    QWidget *front = VxStandardEvent::GetFrontWindowSkippingGlobalFloaters();
    return front && widget && widget->window() == front;
}

// A window without a close button (the status and preferences windows) is
// closed only by its own controls, never by Ctrl-W.
bool userMayClose(const QWidget *window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowCloseButtonHint);
}

} // namespace

VxStandardEvent::VxStandardEvent(QObject *parent) : QObject(parent) {}

void VxStandardEvent::InstallEverywhere()
{
    static QPointer<VxStandardEvent> installed;
    if (installed || !qApp)
        return;
    installed = new VxStandardEvent(qApp);
    qApp->installEventFilter(installed);
}

bool VxStandardEvent::IsEditField(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QPlainTextEdit *>(object)
           || qobject_cast<const QTextEdit *>(object);
}

bool VxStandardEvent::IsMasked(const QWidget *field)
{
    const auto *line = qobject_cast<const QLineEdit *>(field);
    return line && line->echoMode() != QLineEdit::Normal;
}

int VxStandardEvent::GetKeyCmd(const QString &key)
{
    return GetKeyCmd(key, QGuiApplication::keyboardModifiers());
}

int VxStandardEvent::GetKeyCmd(const QString &key, Qt::KeyboardModifiers modifiers)
{
    if (key.isEmpty())
        return NoCommand;
    const int code = key.at(0).unicode();
    const bool command = modifiers.testFlag(CommandKey);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);

    switch (code) {
    case 27:
        return Escape;
    case 8:
        return Delete;
    case 127:
        return command ? ForwardDelete : Delete;
    default:
        break;
    }
    if (!command)
        return NoCommand;
    switch (code) {
    case 'w':
        return CloseWindow;
    case 28:
        return shift ? SelectToStartLeft : CaretToStartLeft;
    case 29:
        return shift ? SelectToEndRight : CaretToEndRight;
    case 30:
        return shift ? SelectToStartUp : CaretToStartUp;
    case 31:
        return shift ? SelectToEndDown : CaretToEndDown;
    case 'c':
        return Copy;
    case 'x':
        return Cut;
    case 'v':
        return Paste;
    case 'm':
        return Minimize;
    case 'a':
        return SelectAll;
    default:
        return NoCommand;
    }
}

QWidget *VxStandardEvent::GetFrontWindowSkippingGlobalFloaters()
{
    // Qt keeps no stacking order of its own; the active window is the one
    // in front that takes the keys. The program has no global floating
    // windows to skip.
    QWidget *active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

QString VxStandardEvent::KeyText(const QKeyEvent *event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Left:
        return QString(QChar(28));
    case Qt::Key_Right:
        return QString(QChar(29));
    case Qt::Key_Up:
        return QString(QChar(30));
    case Qt::Key_Down:
        return QString(QChar(31));
    case Qt::Key_Backspace:
        return QString(QChar(8));
    case Qt::Key_Delete:
        return QString(QChar(127));
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // With Ctrl held the event's text is a control character; the
        // commands need the letter itself.
        const QChar letter(key - Qt::Key_A + 'a');
        return QString(event->modifiers().testFlag(Qt::ShiftModifier) ? letter.toUpper() : letter);
    }
    return event->text();
}

bool VxStandardEvent::HandleStandardEvent(QObject *target, const QString &key)
{
    if (isWindowTarget(target))
        return HandleStandardWindowEvent(static_cast<QWidget *>(target), key);
    if (IsEditField(target))
        return HandleStandardEditFieldEvent(static_cast<QWidget *>(target), key);
    if (auto *list = qobject_cast<QAbstractItemView *>(target))
        return HandleStandardListboxEvent(list, key);
    return false;
}

bool VxStandardEvent::HandleStandardWindowEvent(QWidget *window, const QString &key)
{
    if (!window || !inFrontWindow(window) || window != window->window())
        return false;
    if (GetKeyCmd(key) != CloseWindow || !userMayClose(window))
        return false;
    window->close();
    return true;
}

bool VxStandardEvent::HandleStandardListboxEvent(QAbstractItemView *list, const QString &key)
{
    if (!list || !inFrontWindow(list))
        return false;
    if (GetKeyCmd(key) != SelectAll)
        return false;
    QAbstractItemModel *model = list->model();
    QItemSelectionModel *selection = list->selectionModel();
    if (!model || !selection || list->selectionMode() == QAbstractItemView::NoSelection)
        return true;
    // Selecting each row in turn: a single-selection list ends with its last
    // row selected, as it would if the user clicked through the rows.
    const bool single = list->selectionMode() == QAbstractItemView::SingleSelection;
    const auto flags = (single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select)
                       | QItemSelectionModel::Rows;
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row)
        selection->select(model->index(row, 0, list->rootIndex()), flags);
    return true;
}

bool VxStandardEvent::HandleStandardEditFieldEvent(QWidget *widget, const QString &key)
{
    if (!IsEditField(widget) || !inFrontWindow(widget))
        return false;
    Field field(widget);
    QClipboard *clipboard = QGuiApplication::clipboard();

    switch (GetKeyCmd(key)) {
    case SelectAll:
        field.setSelection(0, field.length());
        return true;
    case CaretToStartLeft:
    case CaretToStartUp:
        field.setSelection(0, 0);
        return true;
    case CaretToEndRight:
    case CaretToEndDown:
        field.setSelection(field.length(), 0);
        return true;
    case SelectToStartLeft:
    case SelectToStartUp:
        field.setSelection(0, field.selStart());
        return true;
    case SelectToEndRight:
    case SelectToEndDown: {
        const int start = field.selStart();
        field.setSelection(start, field.length() - start);
        return true;
    }
    case Copy:
    case Cut: {
        // Nothing selected leaves the clipboard as it was; a masked field
        // gives nothing away; a read-only field is only copied from.
        const QString selected = field.selText();
        if (IsMasked(widget) || selected.isEmpty())
            return true;
        clipboard->setText(selected);
        if (GetKeyCmd(key) == Cut && !field.readOnly())
            field.replaceSelection(QString());
        return true;
    }
    case Paste: {
        const QMimeData *data = clipboard->mimeData();
        if (data && data->hasText() && !field.readOnly())
            field.replaceSelection(clipboard->text());
        return true;
    }
    default:
        return false;
    }
}

bool VxStandardEvent::ActsOn(QObject *target, int command)
{
    if (isWindowTarget(target))
        return command == CloseWindow && userMayClose(static_cast<QWidget *>(target));
    if (IsEditField(target)) {
        switch (command) {
        case SelectAll:
        case CaretToStartLeft:
        case CaretToStartUp:
        case CaretToEndRight:
        case CaretToEndDown:
        case SelectToStartLeft:
        case SelectToStartUp:
        case SelectToEndRight:
        case SelectToEndDown:
        case Copy:
        case Cut:
        case Paste:
            return true;
        default:
            return false;
        }
    }
    if (qobject_cast<QAbstractItemView *>(target))
        return command == SelectAll;
    return false;
}

bool VxStandardEvent::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->isEnabled())
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const QString key = KeyText(keyEvent);
    const int command = GetKeyCmd(key);
    if (command == NoCommand)
        return false;

    // The focused field or list has the first word; a key it does not act
    // on goes on to its window, as it would on its way up the widget tree.
    QList<QObject *> targets;
    if (!widget->isWindow() && (IsEditField(widget) || qobject_cast<QAbstractItemView *>(widget)))
        targets << widget;
    targets << widget->window();

    for (QObject *target : std::as_const(targets)) {
        if (!inFrontWindow(static_cast<QWidget *>(target)))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the key before any shortcut (the Edit menu's Ctrl-C)
            // takes it, so the key press itself arrives here.
            if (ActsOn(target, command)) {
                event->accept();
                return true;
            }
        } else if (HandleStandardEvent(target, key)) {
            return true;
        }
    }
    return false;
}
