#pragma once

#include <QAbstractButton>
#include <QImage>

// The favourite heart of the song rows: a two-state button whose state flips on each click
// (checked = the track is a favourite), drawn as a filled red heart when on and a grey outline
// when off, centred. The row decides when it shows. Main thread only.
class FavoriteHeartButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr QSize kHeartSize{20, 20};
    static constexpr char kFavoriteToolTip[] = "Favorite track";
    static constexpr char kUnfavoriteToolTip[] = "Unfavorite track";

    explicit FavoriteHeartButton(QWidget *parent = nullptr);

    static QImage onImage();
    static QImage offImage();

protected:
    void paintEvent(QPaintEvent *event) override;
};
