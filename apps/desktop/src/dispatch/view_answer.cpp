/*
 * Gives the answer in pieces the same JSON schema as DocumentView.
 */
#include "dispatch/view_answer.hpp"

#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

json::SchemaNode AnswerPieces::schema(json::SchemaWriter& s) {
    return json::schema_of<DocumentView>(s);
}

} // namespace ortle::desktop
