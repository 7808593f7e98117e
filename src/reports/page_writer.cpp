#include "reports/page_writer.h"

namespace velmora::reports {

PageWriter::PageWriter(Spool& spool, std::function<double(Page&)> header, double top, double bottom, double width,
                       double height)
    : spool_(spool), header_(std::move(header)), top_(top), bottom_(bottom), width_(width), height_(height) {}

void PageWriter::newPage() {
  if (open_ && status_) status_ = spool_.add(page_);
  const size_t lastTexts = page_.texts.size();
  page_ = Page{};
  page_.texts.reserve(lastTexts);  // pages of a report hold about as many texts each
  page_.width = width_;
  page_.height = height_;
  open_ = true;
  y_ = top_;
  if (header_) y_ += header_(page_);
}

void PageWriter::band(double height) {
  if (!open_ || y_ + height > bottom_) newPage();
  bandTop_ = y_;
  y_ += height;
}

void PageWriter::text(double x, double width, std::string s, Align align, double size, bool bold, double dy) {
  TextItem t;
  t.x = x;
  t.y = bandTop_ + dy;
  t.width = width;
  t.text = std::move(s);
  t.align = align;
  t.font.size = size;
  t.font.bold = bold;
  page_.texts.push_back(std::move(t));
}

void PageWriter::rule(double x1, double x2) { page_.lines.push_back({x1, bandTop_ + 1, x2, bandTop_ + 1, 0.5}); }

void PageWriter::box(double x, double dy, double width, double height, uint32_t fill, double pen) {
  page_.boxes.push_back({x, bandTop_ + dy, width, height, pen, fill});
}

void PageWriter::line(double x1, double dy1, double x2, double dy2, double pen) {
  page_.lines.push_back({x1, bandTop_ + dy1, x2, bandTop_ + dy2, pen});
}

Status PageWriter::finish() {
  if (!open_) newPage();  // an empty report still has its page and header
  if (status_) status_ = spool_.add(page_);
  open_ = false;
  return status_;
}

}  // namespace velmora::reports
