/*
 * Translates dependency expressions between text and the byte programs of the PI specification.
 * Text is split into words, then either mapped word by word from postfix or parsed as infix, where
 * operators are emitted after their operands. CompileDepexFor also accepts a few shorthand forms
 * and checks the resulting program against the rules of its phase; CompileDepex alone does not
 * make that check. DecodeDepex goes the other way and reports damage inside its text instead of
 * throwing.
 */
#include "tools/fwimage/lib/depex.h"

#include <cctype>

#include "pi/section.h"

namespace fwimage {

namespace {

// Parentheses are words of their own even without spaces around them: "(A AND B)" gives five
// words.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur), cur.clear();
  };
  for (char c : text) {
    if (std::isspace((unsigned char)c)) {
      flush();
    } else if (c == '(' || c == ')') {
      flush();
      out.push_back(std::string(1, c));
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, which a plain char can
  // hold.
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

// Emits the opcode followed by the GUID's bytes. The name is resolved first, so an unknown one
// adds nothing to the output.
void PushGuid(Bytes& out, uint8_t op, const std::string& word, const GuidNames& extra) {
  auto g = ResolveGuid(word, extra);
  if (!g) throw Error("depex: unknown GUID or name '" + word + "'");
  out.push_back(op);
  Append(out, GuidBytes(*g));
}

// Neither balances the stack nor adds a missing END; Malformed catches both when the call comes
// through CompileDepexFor.
Bytes CompilePostfix(const std::vector<std::string>& w, const GuidNames& extra) {
  Bytes out;
  for (size_t i = 0; i < w.size(); i++) {
    std::string op = Upper(w[i]);
    if (op == "PUSH" || op == "BEFORE" || op == "AFTER") {
      if (i + 1 >= w.size()) throw Error("depex: " + op + " without a GUID");
      uint8_t code = op == "PUSH" ? EFI_DEP_PUSH : op == "BEFORE" ? EFI_DEP_BEFORE : EFI_DEP_AFTER;
      PushGuid(out, code, w[++i], extra);
    } else if (op == "AND") out.push_back(EFI_DEP_AND);
    else if (op == "OR") out.push_back(EFI_DEP_OR);
    else if (op == "NOT") out.push_back(EFI_DEP_NOT);
    else if (op == "TRUE") out.push_back(EFI_DEP_TRUE);
    else if (op == "FALSE") out.push_back(EFI_DEP_FALSE);
    else if (op == "END") out.push_back(EFI_DEP_END);
    else if (op == "SOR") out.push_back(EFI_DEP_SOR);
    else throw Error("depex: unexpected '" + w[i] + "' in a postfix expression");
  }
  return out;
}

// Recursive descent over: or := and (OR and)*; and := unary (AND unary)*;
// unary := NOT unary | ( or ) | TRUE | FALSE | operand.
class Infix {
 public:
  // Keeps references only, so the words and names must outlive the call to Compile. The temporary
  // vector passed by CompileDepexFor does, as it lasts until the end of the full expression.
  Infix(const std::vector<std::string>& w, const GuidNames& extra) : w_(w), extra_(extra) {}

  // AND binds tighter than OR: "A OR B AND C" becomes PUSH A, PUSH B, PUSH C, AND, OR, END.
  Bytes Compile() {
    if (w_.empty()) throw Error("depex: empty expression");
    Or();
    // Words left over mean the grammar stopped early, as with "A B" or a stray closing
    // parenthesis.
    if (pos_ != w_.size()) throw Error("depex: unexpected '" + w_[pos_] + "'");
    out_.push_back(EFI_DEP_END);
    return out_;
  }

 private:
  bool Peek(const char* word) const { return pos_ < w_.size() && Upper(w_[pos_]) == word; }

  // Each operator is emitted right after its right-hand operand, which groups to the left: "A OR B
  // OR C" gives A B OR C OR.
  void Or() {
    And();
    while (Peek("OR")) pos_++, And(), out_.push_back(EFI_DEP_OR);
  }

  void And() {
    Unary();
    while (Peek("AND")) pos_++, Unary(), out_.push_back(EFI_DEP_AND);
  }

  void Unary() {
    // Counts nested NOTs and parentheses together, which bounds the recursion on hostile or
    // runaway input.
    if (depth_ > 200) throw Error("depex: expression nested too deeply");
    if (pos_ >= w_.size()) throw Error("depex: expression ends where an operand is expected");
    std::string word = w_[pos_++];
    std::string up = Upper(word);
    if (up == "NOT") {
      depth_++, Unary(), depth_--;
      out_.push_back(EFI_DEP_NOT);
    } else if (up == "(") {
      depth_++, Or(), depth_--;
      if (!Peek(")")) throw Error("depex: missing ')'");
      pos_++;
    } else if (up == "TRUE") {
      out_.push_back(EFI_DEP_TRUE);
    } else if (up == "FALSE") {
      out_.push_back(EFI_DEP_FALSE);
    } else if (up == "AND" || up == "OR" || up == ")" || up == "END" || up == "PUSH") {
      throw Error("depex: unexpected '" + word + "' where an operand is expected");
    } else {
      PushGuid(out_, EFI_DEP_PUSH, word, extra_);
    }
  }

  const std::vector<std::string>& w_;
  const GuidNames& extra_;
  size_t pos_ = 0;
  int depth_ = 0;
  Bytes out_;
};

}  // namespace

Bytes CompileDepex(const std::string& text, const GuidNames& extra) {
  std::vector<std::string> w = Words(text);
  if (w.empty()) throw Error("depex: empty expression");
  std::string first = Upper(w.front()), last = Upper(w.back());
  // One of these leading words or a closing END selects postfix. "TRUE END" is therefore postfix,
  // while a bare "TRUE" is infix and gets its END from Compile.
  bool postfix = first == "PUSH" || first == "BEFORE" || first == "AFTER" || first == "SOR" || last == "END";
  return postfix ? CompilePostfix(w, extra) : Infix(w, extra).Compile();
}

namespace {

// Stack discipline of a compiled program; returns the reason it is not well formed, or "".
std::string Malformed(const Bytes& p, DepexKind kind) {
  // Operands the program would have on its stack at this point. PUSH A, PUSH B, AND, END goes 1,
  // 2, 1 and passes.
  size_t depth = 0;
  for (size_t i = 0; i < p.size(); i++) {
    uint8_t op = p[i];
    bool last = i + 1 == p.size();
    if (op == EFI_DEP_BEFORE || op == EFI_DEP_AFTER) {
      if (kind == DepexKind::Pei) return "BEFORE and AFTER are DXE opcodes";
      // 18 bytes are the opcode, a 16-byte GUID and END.
      if (i != 0 || p.size() != 18 || p[17] != EFI_DEP_END) return "BEFORE and AFTER stand alone: \"BEFORE <guid>\"";
      return "";
    }
    if (op == EFI_DEP_SOR) {
      if (kind == DepexKind::Pei) return "SOR is a DXE opcode";
      if (i != 0) return "SOR must come first";
      continue;
    }
    // Skips the GUID so that its bytes are not taken for opcodes.
    if (op == EFI_DEP_PUSH) i += 16, depth++;
    else if (op == EFI_DEP_TRUE || op == EFI_DEP_FALSE) depth++;
    else if (op == EFI_DEP_AND || op == EFI_DEP_OR) {
      // Two operands are replaced by one result, so the depth falls by one; NOT replaces one with
      // one and leaves it alone.
      if (depth < 2) return "AND/OR needs two operands";
      depth--;
    } else if (op == EFI_DEP_NOT) {
      if (depth < 1) return "NOT needs an operand";
    } else if (op == EFI_DEP_END) {
      // Exactly one value must remain, and nothing may follow END.
      if (!last || depth != 1) return "END must end the program with one operand left";
      return "";
    }
  }
  return "the program does not end with END";
}

}  // namespace

Bytes CompileDepexFor(DepexKind kind, const std::string& text, const GuidNames& extra) {
  std::vector<std::string> w = Words(text);
  Bytes out;
  std::string first = w.empty() ? "" : Upper(w.front());
  if ((first == "BEFORE" || first == "AFTER") && w.size() == 2) {
    // Supplies the END that the two-word shorthand leaves out and the check below requires.
    out = CompileDepex(text + " END", extra);
  } else if (first == "SOR" && w.size() > 1 && Upper(w[1]) != "PUSH" && Upper(w.back()) != "END") {
    // Infix has no rule for SOR, so it is emitted here and the rest is compiled separately: "SOR A
    // AND B" becomes SOR, PUSH A, PUSH B, AND, END.
    out = {EFI_DEP_SOR};
    Append(out, Infix(std::vector<std::string>(w.begin() + 1, w.end()), extra).Compile());
  } else {
    out = CompileDepex(text, extra);
  }
  std::string why = Malformed(out, kind);
  if (!why.empty()) throw Error(std::string(kind == DepexKind::Pei ? "PEI" : "DXE") + " depex '" + text + "': " + why);
  return out;
}

std::string DecodeDepex(const uint8_t* p, size_t length, const GuidNames& extra) {
  // Indexed by opcode, so the order must follow the opcode values; the comparison with EFI_DEP_SOR
  // keeps the index inside the table.
  static const char* const kNames[] = {"BEFORE", "AFTER", "PUSH", "AND", "OR", "NOT", "TRUE", "FALSE", "END", "SOR"};
  std::string out;
  for (size_t i = 0; i < length;) {
    if (!out.empty()) out += ' ';
    uint8_t op = p[i];
    if (op > EFI_DEP_SOR) {
      out += "<bad opcode " + Hex(op, 2) + " at +" + std::to_string(i) + ">";
      return out;
    }
    out += kNames[op];
    if (op == EFI_DEP_PUSH || op == EFI_DEP_BEFORE || op == EFI_DEP_AFTER) {
      // The subtraction cannot wrap, since i is below length here.
      if (length - i - 1 < 16) {
        out += " <truncated at +" + std::to_string(i) + ">";
        return out;
      }
      Bytes g(p + i + 1, p + i + 17);
      out += " " + GuidText(GuidAt(g, 0), extra);
      // One opcode byte plus 16 GUID bytes. Decoding runs to the given length and does not stop at
      // END, so trailing bytes show up in the text.
      i += 17;
    } else {
      i++;
    }
  }
  return out;
}

}  // namespace fwimage
