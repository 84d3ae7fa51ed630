#include "ui/main/ServerEditorDialog.h"

#include "ui/widgets/ModalHooks.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QVBoxLayout>

namespace {
// Labels of Latin letters, digits and hyphens, the last but one of at least two characters, then
// a lower-case top-level part and optionally "/wss", "/ws" or a port. QRegExp syntax.
const char AddressPattern[] =
    R"re(((?![-](\w)+|(\w)+[-][.])([a-zA-Z0-9-]{1,63})[.])*((?![-](\w)+|(\w)+[-][.])([a-zA-Z0-9-]{2,63})[.])([a-z]{2,6}(/wss|/ws|:[0-9]{2,5})?))re";
} // namespace

ServerEditorDialog::ServerEditorDialog(QWidget *parent, QString title, QString labelText,
                                       QString text, bool *accepted, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , acceptedFlag(accepted)
{
    setWindowTitle(title);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(labelText, this));
    lineEdit = new QLineEdit(text, this);
    // Room for a whole address with its port.
    lineEdit->setMinimumWidth(280);
    lineEdit->setValidator(
        new QRegExpValidator(QRegExp(QLatin1String(AddressPattern), Qt::CaseSensitive), lineEdit));
    layout->addWidget(lineEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    okButton = buttons->button(QDialogButtonBox::Ok);
    // Also with a text given: an edit has to change it before it can be confirmed.
    okButton->setEnabled(false);

    connect(lineEdit, &QLineEdit::textChanged, this, &ServerEditorDialog::serverNameChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerEditorDialog::accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &ServerEditorDialog::rejected);
}

QString ServerEditorDialog::getText()
{
    // Made on the heap by its caller: it may go with its parent while it is open.
    const QPointer<ServerEditorDialog> self(this);
    ModalHooks::exec(*this);
    if (!self)
        return QString();
    const QString text = lineEdit->text();
    lineEdit->clear();
    return text;
}

void ServerEditorDialog::open()
{
    QDialog::open();
}

int ServerEditorDialog::exec()
{
    return QDialog::exec();
}

void ServerEditorDialog::done(int r)
{
    QDialog::done(r);
}

void ServerEditorDialog::accept()
{
    QDialog::accept();
}

void ServerEditorDialog::reject()
{
    QDialog::reject();
}

void ServerEditorDialog::serverNameChanged(QString name)
{
    okButton->setEnabled(!name.isEmpty());
}

void ServerEditorDialog::accepted()
{
    if (acceptedFlag)
        *acceptedFlag = true;
    accept();
}

void ServerEditorDialog::rejected()
{
    if (acceptedFlag)
        *acceptedFlag = false;
    reject();
}
