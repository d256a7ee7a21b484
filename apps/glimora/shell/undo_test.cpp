#include "shell/undo.h"

#include <gtest/gtest.h>

#include "image/dib.h"
#include "platform/cmdtarget.h"

namespace {

// A view whose image is one 8-bit pixel: the value tells which image it holds.
struct FakeView {
  CWnd wnd;
  int value = 0;
  int restores = 0;
  PackedDib image(int v) const {
    PackedDib d = PackedDib::Create(1, 1, 8);
    if (uint8_t* p = d.bits()) p[0] = static_cast<uint8_t>(v);
    return d;
  }
  void attach() {
    UndoHistory::Instance().Register(wnd.m_hWnd, [this](const uint8_t* dib, size_t size) {
      PackedDib d = PackedDib::FromBytes(dib, size);
      const uint8_t* p = d.bits();
      if (!p) return false;
      value = p[0];
      ++restores;
      return true;
    });
  }
};

TEST(Undo, PushRestoreUndoRedoAndTheBaseState) {
  UndoHistory& h = UndoHistory::Instance();
  FakeView v;
  v.attach();
  EXPECT_EQ(h.Restore(v.wnd.m_hWnd), 0);  // the first state has no image yet
  EXPECT_TRUE(h.FillBase(v.wnd.m_hWnd, v.image(1).get()));
  EXPECT_FALSE(h.FillBase(v.wnd.m_hWnd, v.image(9).get()));  // only once
  EXPECT_TRUE(h.Push(v.wnd.m_hWnd, u"Invert", v.image(2).get()));
  EXPECT_TRUE(h.Push(v.wnd.m_hWnd, u"Flip", v.image(3).get()));
  EXPECT_EQ(h.Current(v.wnd.m_hWnd), 2);
  EXPECT_TRUE(h.Undo(v.wnd.m_hWnd));
  EXPECT_EQ(v.value, 2);
  EXPECT_TRUE(h.Undo(v.wnd.m_hWnd));
  EXPECT_EQ(v.value, 1);
  EXPECT_FALSE(h.CanUndo(v.wnd.m_hWnd));
  EXPECT_TRUE(h.Redo(v.wnd.m_hWnd));
  EXPECT_EQ(v.value, 2);
  // A new step after an undo drops the states after the current one.
  EXPECT_TRUE(h.Push(v.wnd.m_hWnd, u"Crop", v.image(4).get()));
  ASSERT_EQ(h.States(v.wnd.m_hWnd)->size(), 3u);
  EXPECT_EQ((*h.States(v.wnd.m_hWnd))[2].text, u"Crop");
  EXPECT_FALSE(h.CanRedo(v.wnd.m_hWnd));
  EXPECT_EQ(h.Restore(v.wnd.m_hWnd), 1);
  EXPECT_EQ(v.value, 4);
  h.Forget(v.wnd.m_hWnd);
  EXPECT_FALSE(h.Push(v.wnd.m_hWnd, u"late", v.image(5).get()));
}

TEST(Undo, DropTakesBackTheLastStepAndShowsTheOneBefore) {
  UndoHistory& h = UndoHistory::Instance();
  FakeView v;
  v.attach();
  h.Drop(v.wnd.m_hWnd);  // one state: nothing
  EXPECT_EQ(h.States(v.wnd.m_hWnd)->size(), 1u);
  h.FillBase(v.wnd.m_hWnd, v.image(1).get());
  h.Push(v.wnd.m_hWnd, u"a", v.image(2).get());
  h.Push(v.wnd.m_hWnd, u"b", v.image(3).get());
  h.Drop(v.wnd.m_hWnd);  // the current one: the view shows the state before
  EXPECT_EQ(h.Current(v.wnd.m_hWnd), 1);
  EXPECT_EQ(v.value, 2);
  h.Undo(v.wnd.m_hWnd);
  const int restores = v.restores;
  h.Drop(v.wnd.m_hWnd);  // not the current one: dropped without a restore
  EXPECT_EQ(v.restores, restores);
  EXPECT_EQ(h.States(v.wnd.m_hWnd)->size(), 1u);
  EXPECT_EQ(h.Current(v.wnd.m_hWnd), 0);
  h.Forget(v.wnd.m_hWnd);
}

}  // namespace
