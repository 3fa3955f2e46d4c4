// The text-embedding layer on the real runtime with the tiny models: vectors of the
// model's width with first-token pooling, one logit per pair, the batch rule, and
// the layer's refusal of bytes that are no model.
#include "scripture/theme/text_models.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "theme_fixtures.hpp"

namespace qv {
namespace {

using testing::tiny_model_files;

TEST(TextModels, the_runtime_loads_once_and_names_its_version) {
    ASSERT_TRUE(ensure_onnx_runtime().ok()) << ensure_onnx_runtime().error().message;
    EXPECT_TRUE(onnx_runtime_version().starts_with("1.22.1")) << onnx_runtime_version();
    // A repeated call must succeed as well, since each loader may ask for the runtime without
    // knowing whether another did so before.
    EXPECT_TRUE(ensure_onnx_runtime().ok());
}

TEST(TextModels, a_missing_runtime_library_is_named_in_a_sentence) {
    EXPECT_TRUE(check_runtime_library(onnx_runtime_library_path()).ok());
    auto missing = check_runtime_library("/nonexistent/libonnxruntime.so");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message,
              "The ONNX Runtime library \"/nonexistent/libonnxruntime.so\" is missing; run the set-up again "
              "to fetch it.");
}

// With two rows per run, three texts take two runs: rows one and two, then row three. Progress is
// therefore heard as 2 and then 3, a running total and not the size of each run.
TEST(TextModels, a_call_reports_progress_and_hears_a_cancel_between_runs) {
    QV_REQUIRE_TINY_MODELS();
    auto embedder = load_text_embedder(tiny_model_files("embedding"), {.run_rows = 2});
    ASSERT_TRUE(embedder.ok());
    // The flag is up before the call, so the cancel is noticed before the first run and no
    // progress is heard.
    std::atomic<bool> cancel{true};
    std::vector<std::size_t> heard;
    EmbedWatch const watch{.cancel = &cancel,
                           .on_progress = [&](std::size_t done) { heard.push_back(done); }};
    auto stopped = (*embedder)->embed({"one", "two", "three"}, 32, &watch);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error().message, "Theme matching setup was cancelled.");
    // The watch holds a pointer to the flag, so lowering it here is enough for the same watch to
    // let the next call through.
    cancel = false;
    EXPECT_TRUE(heard.empty());
    auto done = (*embedder)->embed({"one", "two", "three"}, 32, &watch);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->size(), 3u);
    EXPECT_EQ(heard, (std::vector<std::size_t>{2, 3}));
}

// The same texts are embedded together and one by one. The empty text is included because it too
// must get a vector of full width, which keeps results lined up with their inputs.
TEST(TextModels, embeds_each_text_alone_as_in_a_batch) {
    QV_REQUIRE_TINY_MODELS();
    auto embedder = load_text_embedder(tiny_model_files("embedding"), {.max_tokens = 256, .threads = 2});
    ASSERT_TRUE(embedder.ok()) << embedder.error().message;
    std::vector<std::string> const texts = {"The Lord is my shepherd",
                                            "God is our refuge and strength in trouble", ""};
    auto batch = (*embedder)->embed(texts, 32);
    ASSERT_TRUE(batch.ok()) << batch.error().message;
    ASSERT_EQ(batch->size(), 3u);
    for (std::size_t index = 0; index < texts.size(); ++index) {
        SCOPED_TRACE(texts[index]);
        ASSERT_EQ((*batch)[index].size(), 64u);
        // Padding to the batch's longest text must not change a text's vector beyond
        // what dynamic quantisation of other activations does.
        auto alone = (*embedder)->embed({texts[index]}, 1);
        ASSERT_TRUE(alone.ok());
        for (std::size_t component = 0; component < 64; ++component) {
            EXPECT_NEAR((*alone)[0][component], (*batch)[index][component], 1e-2f);
        }
    }
    // Guards against a model that gives one constant vector, which would pass the comparison
    // above.
    EXPECT_NE((*batch)[0], (*batch)[1]);
}

// Two texts with a batch size of one are refused and not split silently. An empty list is no error
// and gives an empty result.
TEST(TextModels, a_call_larger_than_its_batch_size_is_refused) {
    QV_REQUIRE_TINY_MODELS();
    auto embedder = load_text_embedder(tiny_model_files("embedding"), {});
    ASSERT_TRUE(embedder.ok());
    EXPECT_FALSE((*embedder)->embed({"one", "two"}, 1).ok());
    auto none = (*embedder)->embed({}, 1);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

// One score comes back per document in the order given, so a caller can match scores to passages
// by position.
TEST(TextModels, reranks_one_logit_per_document_in_order) {
    QV_REQUIRE_TINY_MODELS();
    auto reranker = load_passage_reranker(tiny_model_files("reranker"), {});
    ASSERT_TRUE(reranker.ok()) << reranker.error().message;
    // The last document is 5000 letters without a space, to show that an overlong passage still
    // gets a finite score and does not fail the call for the others.
    std::vector<std::string> const documents = {
        "warmup passage", "The steadfast love of the Lord never ceases", std::string(5000, 'a')};
    auto logits = (*reranker)->rerank("faithfulness in trials", documents);
    ASSERT_TRUE(logits.ok()) << logits.error().message;
    ASSERT_EQ(logits->size(), 3u);
    for (float logit : *logits) EXPECT_TRUE(std::isfinite(logit));
    auto single = (*reranker)->rerank("faithfulness in trials", {documents[1]});
    ASSERT_TRUE(single.ok());
    // Dynamic quantisation scales activations per batch: a pair scores nearly, not
    // exactly, the same alone.
    EXPECT_NEAR((*single)[0], (*logits)[1], 2e-2f);
}

TEST(TextModels, bytes_that_are_no_model_or_tokenizer_are_refused) {
    QV_REQUIRE_TINY_MODELS();
    auto files = tiny_model_files("embedding");
    // Each broken set is a copy with one part replaced, so the refusal can be traced to that part
    // while the rest stays valid.
    auto broken_model = files;
    broken_model.model = "not an onnx graph";
    EXPECT_FALSE(load_text_embedder(broken_model, {}).ok());
    auto broken_tokenizer = files;
    // Valid JSON with a number where the tokenizer's model description belongs, so the refusal has
    // to come from reading its structure and not from the JSON syntax.
    broken_tokenizer.tokenizer = "{\"model\": 1}";
    auto refused = load_text_embedder(broken_tokenizer, {});
    ASSERT_FALSE(refused.ok());
    // The failure must arrive as a result with a text to show, not as an exception leaving the
    // loader.
    EXPECT_FALSE(refused.error().message.empty());
}

}  // namespace
}  // namespace qv
