#pragma once
// Hostile page trees for the checks of a PDF's bytes: a chain of nodes, down to a page or back at the
// first one, and a node listing one page many times.
#include <QtCore/QByteArray>
#include <vector>

#include "pdf_maker.h"

namespace page_tree_pdfs {

inline QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

// A chain of `length` tree nodes, each the only kid of the one before; the last one's kid is the first
// node (a cycle) or a page.
inline QByteArray chainOfNodes(int length, bool backToRoot) {
  pdf_maker::RawPdf pdf;
  const int catalog = pdf.reserve();
  std::vector<int> nodes;
  for (int i = 0; i < length; ++i) nodes.push_back(pdf.reserve());
  const int page = pdf.add(pdf_maker::pageObject(nodes.back(), 612, 792));
  for (int i = 0; i < length; ++i) {
    const int kid = i + 1 < length ? nodes[size_t(i) + 1] : (backToRoot ? nodes.front() : page);
    pdf.set(nodes[size_t(i)], "<< /Type /Pages /Kids [" + ref(kid) + "] /Count 1 >>");
  }
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(nodes.front()) + " >>");
  return pdf.bytes(catalog);
}

// One node listing the same page `times` times, under a count of `count`.
inline QByteArray pageListed(int times, int count) {
  pdf_maker::RawPdf pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int page = pdf.add(pdf_maker::pageObject(tree, 612, 792));
  QByteArray kids;
  for (int i = 0; i < times; ++i) kids += ref(page) + ' ';
  pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(count) + " >>");
  return pdf.bytes(catalog);
}

}  // namespace page_tree_pdfs
