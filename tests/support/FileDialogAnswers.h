#pragma once

#include "ui/widgets/ModalHooks.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

// Answers the file dialogs a test opens while it lives: notes the folder each one starts in, its
// title and what it asks for, and picks `answer` (empty: cancels). Any other question is
// answered "No".
struct FileDialogAnswers {
    QStringList starts;
    QStringList titles;
    QList<QFileDialog::FileMode> modes;
    QString answer;

    FileDialogAnswers()
    {
        ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QMessageBox::No);
            starts << QDir::cleanPath(files->directory().absolutePath());
            titles << files->windowTitle();
            modes << files->fileMode();
            if (answer.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(answer);
            return int(QDialog::Accepted);
        });
    }
    ~FileDialogAnswers() { ModalHooks::setDialogAnswerer(nullptr); }
    FileDialogAnswers(const FileDialogAnswers &) = delete;
    FileDialogAnswers &operator=(const FileDialogAnswers &) = delete;
};
