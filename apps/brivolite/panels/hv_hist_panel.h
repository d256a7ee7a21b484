// The live histogram with two level handles: dragging them sets the input levels below which pixels turn
// black and above which they turn white. Indices 0..3 are red, green, blue and grey everywhere; the display
// channel 0..2 shows one colour, 3 the three colours together (their levels move as one), 4 grey.
#pragma once

#include "hv_panel.h"

class QComboBox;
class QPushButton;

class HvHistWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HvHistWidget(QWidget* parent = nullptr);
  // Copies and normalises: the three colours share the scale of their tallest bin, grey has its own.
  void setHistogram(const float hist[4][256]);
  void setHistogramChannel(unsigned char channel);
  void setLevel(const unsigned short* low, const unsigned short* high);

  unsigned char channel() const { return display; }
  unsigned short low(int i) const { return levels[i][0]; }
  unsigned short high(int i) const { return levels[i][1]; }
  float bin(int c, int i) const { return hist[c][i]; }
  // The level pair the handles move on the current display channel.
  int shownPair() const;
  // Handle position of a level value.
  double levelX(int v) const;

 signals:
  void levelChanged(unsigned short* low, unsigned short* high);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void drawHistogram(QPainter& p);
  void drawHistogramChannel(QPainter& p, int c, const QColor& colour);
  void drawLevel(QPainter& p);

 private:
  bool nearHandle(int level, int x) const;
  void emitLevels();

  bool dragLow = false;
  bool dragHigh = false;
  unsigned char display = 0;
  unsigned short levels[4][2];
  float hist[4][256];
};

class HvHistPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvHistPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/histogram.png", "ids_histogram", m_pParent); }
  void initGroupBox() override;
  void hideStatusChanged() override { emit histPanelHideStatusChanged(9); }

  void setHistogram(const float hist[4][256]) { widget->setHistogram(hist); }
  void setLevel(const unsigned short* low, const unsigned short* high) { widget->setLevel(low, high); }
  void setHistogramChannel(unsigned char channel) { widget->setHistogramChannel(channel); }
  void enableHist(bool on);
  // 0 colour camera, 1 monochrome; anything else leaves the channel box empty.
  void setHistMode(int mode);

  HvHistWidget* widget;
  QComboBox* channelBox;
  QPushButton* defaultsButton;
  QPushButton* autoButton;

 signals:
  void levelChanged(unsigned short* low, unsigned short* high);
  void currentIndexChanged(int index);
  void clickedHisDft(bool checked);
  void clickedHisAuto(bool checked);
  void histPanelHideStatusChanged(int type);

 private:
  QWidget* m_pParent;
};
