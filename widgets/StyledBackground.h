#pragma once
// The paint handler body of widgets whose look comes from a style sheet:
// the style draws the plain-widget primitive (background, border, radius).
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

// With the painter of a paint handler that draws more on top.
inline void PaintStyledBackground(QWidget* w, QPainter& painter)
{
    QStyleOption opt;
    opt.initFrom(w);
    w->style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, w);
}

inline void PaintStyledBackground(QWidget* w)
{
    QPainter painter(w);
    PaintStyledBackground(w, painter);
}
