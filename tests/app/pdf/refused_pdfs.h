#pragma once
// PDFs the intake refuses for what their page tree or streams do, each with the problem it names.
#include <QtCore/QByteArray>
#include <vector>

#include "bomb_pdfs.h"
#include "page_tree_pdfs.h"
#include "pdf/pdf_intake.h"

namespace refused_pdfs {

struct Refused {
  const char* name;
  QByteArray bytes;
  pdf_intake::Problem problem;
};

// A cyclic page tree, a page listed past the page limit and a bomb on a later page.
inline std::vector<Refused> hostile() {
  return {
      {"3,000 nested nodes pointing back at the root", page_tree_pdfs::chainOfNodes(3000, true),
       pdf_intake::Problem::damagedTree},
      {"a page listed 200,000 times", page_tree_pdfs::pageListed(200'000, 200'000),
       pdf_intake::Problem::tooManyPages},
      {"a compression bomb on the second page", bomb_pdfs::twoPagesWithABomb(bomb_pdfs::BombAt::secondPage),
       pdf_intake::Problem::expandsTooFar},
  };
}

}  // namespace refused_pdfs
