#pragma once

#include <cmark-gfm.h>

#include <memory>

// Owning handles of the Markdown library's parser, tree and tree walker.
struct CmarkParserDeleter {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct CmarkNodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct CmarkIterDeleter {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};
using CmarkParser = std::unique_ptr<cmark_parser, CmarkParserDeleter>;
using CmarkDocument = std::unique_ptr<cmark_node, CmarkNodeDeleter>;
using CmarkIter = std::unique_ptr<cmark_iter, CmarkIterDeleter>;

// The extension node types are exported by the library but declared in no public header.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}
