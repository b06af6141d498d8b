#include "SyncHistoryView.h"

// PLACEHOLDER: the activity view replaces this file.
SyncHistoryView::SyncHistoryView(SyncHistoryDao *, QWidget *parent) : ISyncHistoryView(parent) {}
