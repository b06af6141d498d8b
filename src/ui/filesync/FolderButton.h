#pragma once

class ClickableLabel;
class QWidget;

// The small bold "..." beside a folder line, which opens the choice of another folder.
ClickableLabel *makeFolderButton(const char *objectName, QWidget *parent);
