provider "quorvel" {
  access_token        = "${TOKEN}"
  api_host            = "${URL}"
  requests_per_second = 3
}
