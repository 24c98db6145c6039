#pragma once
// The answer of the commands that answer with the document view: the view in pieces (the texts
// it keeps from one answer to the next shared, joined once where the answer is handed on), or
// the body's refusal.

#include <memory>
#include <utility>

#include "app/document_names.hpp"
#include "dispatch/answer.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

inline AnswerPieces view_answer(const DocumentView& view) {
    return AnswerPieces{view_pieces(view), std::make_shared<const document::ViewHints>(view.hints(0))};
}

inline base::Result<AnswerPieces> view_answer(base::Result<DocumentView> view) {
    if (!view) return base::fail(std::move(view).error());
    return view_answer(*view);
}

}  // namespace ortle::desktop
