/*
 * Turns symbol names into tinted square images and icons drawn from SVG files compiled into the
 * app's resources. A fixed table pairs each name with its resource path. resourcePath looks a name
 * up, image renders that file at one size and recolours it, and icon gathers several sizes into
 * one QIcon. Resources are registered inside image just before rendering, so callers need no setup
 * step.
 */
#include "app/platform/SymbolIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <array>

#include "app/platform/Resources.h"

namespace meterly::SymbolIcons {

namespace {

struct Entry {
  std::string_view name;
  const char* resource;
};

// Lookup walks this list from the start, so the first entry with a given name wins, and order
// matters only for duplicates.
constexpr auto table = std::to_array<Entry>({
    {"antenna.radiowaves.left.and.right", ":/icons/symbols/antenna.radiowaves.left.and.right.svg"},
    {"arrow.clockwise", ":/icons/symbols/arrow.clockwise.svg"},
    {"arrow.down.circle.fill", ":/icons/symbols/arrow.down.circle.fill.svg"},
    {"arrow.up.circle.fill", ":/icons/symbols/arrow.up.circle.fill.svg"},
    {"arrow.up.right", ":/icons/symbols/arrow.up.right.svg"},
    {"asterisk", ":/icons/symbols/asterisk.svg"},
    {"atom", ":/icons/symbols/atom.svg"},
    {"bell.badge.fill", ":/icons/symbols/bell.badge.fill.svg"},
    {"bolt.circle.fill", ":/icons/symbols/bolt.circle.fill.svg"},
    {"bolt.horizontal.circle.fill", ":/icons/symbols/bolt.horizontal.circle.fill.svg"},
    {"brain.head.profile", ":/icons/symbols/brain.head.profile.svg"},
    {"calendar.badge.clock", ":/icons/symbols/calendar.badge.clock.svg"},
    {"chart.bar.fill", ":/icons/symbols/chart.bar.fill.svg"},
    {"chart.bar.xaxis", ":/icons/symbols/chart.bar.xaxis.svg"},
    {"checkmark", ":/icons/symbols/checkmark.svg"},
    {"checkmark.circle.fill", ":/icons/symbols/checkmark.circle.fill.svg"},
    {"chevron.down", ":/icons/symbols/chevron.down.svg"},
    {"chevron.left", ":/icons/symbols/chevron.left.svg"},
    {"chevron.right", ":/icons/symbols/chevron.right.svg"},
    {"clock", ":/icons/symbols/clock.svg"},
    {"cpu", ":/icons/symbols/cpu.svg"},
    {"crown.fill", ":/icons/symbols/crown.fill.svg"},
    {"doc.on.doc", ":/icons/symbols/doc.on.doc.svg"},
    {"envelope.fill", ":/icons/symbols/envelope.fill.svg"},
    {"exclamationmark.triangle", ":/icons/symbols/exclamationmark.triangle.svg"},
    {"exclamationmark.triangle.fill", ":/icons/symbols/exclamationmark.triangle.fill.svg"},
    {"flask.fill", ":/icons/symbols/flask.fill.svg"},
    {"gauge.with.dots.needle.0percent", ":/icons/symbols/gauge.with.dots.needle.0percent.svg"},
    {"gauge.with.dots.needle.100percent", ":/icons/symbols/gauge.with.dots.needle.100percent.svg"},
    {"gauge.with.dots.needle.33percent", ":/icons/symbols/gauge.with.dots.needle.33percent.svg"},
    {"gauge.with.dots.needle.67percent", ":/icons/symbols/gauge.with.dots.needle.67percent.svg"},
    {"gearshape", ":/icons/symbols/gearshape.svg"},
    {"globe", ":/icons/symbols/globe.svg"},
    {"info.circle.fill", ":/icons/symbols/info.circle.fill.svg"},
    {"key.fill", ":/icons/symbols/key.fill.svg"},
    {"key.horizontal", ":/icons/symbols/key.horizontal.svg"},
    {"person.text.rectangle", ":/icons/symbols/person.text.rectangle.svg"},
    {"play.fill", ":/icons/symbols/play.fill.svg"},
    {"plus.circle.fill", ":/icons/symbols/plus.circle.fill.svg"},
    {"power", ":/icons/symbols/power.svg"},
    {"slider.horizontal.3", ":/icons/symbols/slider.horizontal.3.svg"},
    {"sparkles", ":/icons/symbols/sparkles.svg"},
    {"stethoscope", ":/icons/symbols/stethoscope.svg"},
    {"xmark", ":/icons/symbols/xmark.svg"},
    {"xmark.octagon.fill", ":/icons/symbols/xmark.octagon.fill.svg"},
});

// Built at compile time from the table, so names() can hand out a span over static storage with no
// allocation or copying per call.
constexpr std::array<std::string_view, table.size()> tableNames = [] {
  std::array<std::string_view, table.size()> out{};
  for (std::size_t i = 0; i < table.size(); ++i) out[i] = table[i].name;
  return out;
}();

}  // namespace

std::span<const std::string_view> names() { return tableNames; }

QString resourcePath(std::string_view name) {
  for (const auto& entry : table) {
    if (entry.name == name) return QString::fromLatin1(entry.resource);
  }
  // An unknown name gives an empty string, which image() takes as failure.
  return {};
}

QImage image(std::string_view name, int size, const QColor& color) {
  const QString path = resourcePath(name);
  // Checked before any resource or rendering work; a zero or negative size yields a null image.
  if (path.isEmpty() || size <= 0) return {};
  // Registration has to come before QSvgRenderer opens a ':/' path.
  ensureResources();
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
  // Starts fully transparent so that pixels the drawing does not cover stay clear after tinting.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  // The drawings are black shapes: keep their coverage, take the colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // SourceIn keeps each pixel's coverage and replaces its colour: with an opaque `color`, a pixel
  // drawn at alpha 128 becomes `color` at alpha 128.
  painter.fillRect(canvas.rect(), color);
  return canvas;
}

QIcon icon(std::string_view name, const QColor& color) {
  QIcon result;
  // Each size is drawn separately from the SVG rather than scaled from one bitmap; an unknown name
  // gives six null images and so an empty icon.
  for (int size : {16, 22, 24, 32, 48, 64}) {
    const QImage drawn = image(name, size, color);
    if (!drawn.isNull()) result.addPixmap(QPixmap::fromImage(drawn));
  }
  return result;
}

}  // namespace meterly::SymbolIcons
