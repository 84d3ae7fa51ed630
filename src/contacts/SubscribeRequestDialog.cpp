/*
 * Lets the user write a text of at most 1000 UTF-16 units. Each change of the field runs
 * checkLenMsg, which warns about a longer text and cuts it, while message() hands out the text
 * without outer white space.
 */
#include "contacts/SubscribeRequestDialog.h"

#include "contacts/StyleSheetText.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_SubscribeRequestDialog.h"

SubscribeRequestDialog::SubscribeRequestDialog(QWidget *parent)
    : QDialog(parent)
    , form(new Ui_SubscribeRequestDialog)
    , maxLength(1000)
{
    form->setupUi(this);
    setStyleSheet(styleSheetText(
        QStringLiteral(":/style/newStyle/qss/Forms/Wnd/SubscribeRequestDialog.qss")));
    form->content->hide();
    connect(form->content, &QPlainTextEdit::textChanged, this,
            &SubscribeRequestDialog::checkLenMsg);
}

SubscribeRequestDialog::~SubscribeRequestDialog()
{
    delete form;
}

QString SubscribeRequestDialog::message() const
{
    return form->content->toPlainText().trimmed();
}

void SubscribeRequestDialog::checkLenMsg()
{
    const QString text = form->content->toPlainText();
    if (text.size() <= maxLength)
        return;
    ModalHooks::message(QMessageBox::Warning, this, tr("SubscribeRequestDialog.Title_long_msg"),
                        tr("SubscribeRequestDialog.long_msg"), QMessageBox::Ok);
    // If the unit at index 999 is the first half of a pair, 999 units are kept instead of 1000.
    int keep = maxLength;
    // Never keep half of a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    // This fires textChanged again; the nested call finds the text within the limit and returns,
    // which ends the recursion.
    form->content->setPlainText(text.left(keep));
}
