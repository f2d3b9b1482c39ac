// The runs that the browser test makes in the guest and natively: each
// program with its standard input; the exit status and every byte of the
// output must be the same in both.
const waiting = ["\n", "", "abc\n", "x\r\ny\r\n", "\r", "no line end"];

const sums = [
  "10\n", "0\n", "-5\n", "1\n", "2\n", "256\n", "32767\n", "32768\n", "-32768\n",
  "70000\n", "40000\n", "65536\n", "65537\n", "2147483647\n", "-2147483648\n",
  "12 abc\n", "$1F\n", "0x10\n", "%111\n", "&10\n", "$FFFF\n", "", "\n",
  "\n\n   \n\t\n", "\n\n  10\n", "10\r\n", "10", "+10\nnext line\n",
  // Not a number: the report of run-time error 106.
  "12abc\n", "abc\n", "1.5\n", "1e3\n", "2147483648\n", "-\n", "\xC3\xA9\n",
];

const equations = [
  "2\n-5\n", "2\n1\n", "3\n-1\n", "0\n0\n", "0\n7\n", "-0\n0\n", "2\n0\n",
  "-2\n0\n", "1e-400\n3\n", "1e-300\n-1e300\n", "1e-400\n-1e-400\n", "0\n-0\n",
  "5\n1e-400\n", "5\n-1e-400\n", "3\n-0.1\n", "-4\n1e308\n",
  "1.7976931348623157e308\n-4.9406564584124654e-324\n", "2.5E-3\n-5\n",
  "2 3\n-5 7\n", "\n2\n-5\n", "  \t\n\n 2\n\n-5", "2\r\n-5\r\n",
  // Not a number, or no input: 106.
  "", "\n", "abc\n2\n", "12abc\n", "-\n", "1e\n", "2\nabc\n", "2,5\n", "$1F\n",
  // Beyond the range of a double: the x87 trap, 207.
  "1e400\n", "1e400\n5\n", "-2e308\n1\n", "2\n1e400\n", "0\n1e400\n",
  "0\n-2e308\n", "1e5000\n",
];

export const cases = [
  ...["pass_by_value", "pass_by_reference", "perfect_numbers"].flatMap((program) =>
    waiting.map((input) => ({ program, input }))),
  ...sums.map((input) => ({ program: "sum_to_n", input })),
  ...equations.map((input) => ({ program: "linear_equation", input })),
];
