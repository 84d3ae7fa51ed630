#pragma once

class AppSectionInfo;
class QWidget;

// What a section hands to the controller: its two column widgets and its descriptor.
struct AppSectionView {
    QWidget *left = nullptr;
    QWidget *right = nullptr;
    AppSectionInfo *info = nullptr;
};
