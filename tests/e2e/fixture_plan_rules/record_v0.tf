resource "fixture_record" "r" {
  key    = "rec"
  owners = "ann,bob"
}
