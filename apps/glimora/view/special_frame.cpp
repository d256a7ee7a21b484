/*
 * Remembers the main frame's window handle when a child frame is built and posts it a message on
 * destruction if that window still exists; PlaceView lays one view edge to edge.
 */
#include "view/special_frame.h"

#include <QVBoxLayout>

#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

CSpecialFrame::CSpecialFrame(int resourceId, QWidget* parent) : CMDIChildWnd(resourceId, parent) {
  if (CScopeApp* app = theApp())
    if (CMainFrame* main = app->MainFrame()) mainFrame_ = main->GetSafeHwnd();
}

CSpecialFrame::~CSpecialFrame() {
  if (IsWindow(mainFrame_)) ::PostMessage(mainFrame_, ids::kMsgSpecialFrameGone, 0, 0);
}

void CSpecialFrame::PlaceView(CWnd* view) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(WidgetOfWnd(view));
  SetActiveView(view);
  resize(720, 480);
}
